// Widths of texts as a fixed-width display shows them. The lowest layer of
// report/: the command line aligns its table and cuts its progress line by
// it, and the sheet fits its columns by it.
#pragma once

#include <cstddef>
#include <string_view>

// Width of a text in terminal columns: East Asian wide and full-width
// characters take two.
size_t DisplayWidth(std::u16string_view text);
