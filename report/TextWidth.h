// Widths of texts as a fixed-width display shows them. The lowest layer of
// report/: the command line aligns and narrows its tables and cuts its
// progress line by it, and the sheet fits its columns by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Width of a text in terminal columns: East Asian wide and full-width
// characters take two.
size_t DisplayWidth(std::u16string_view text);

// Shortens a text wider than `width` columns by cutting out its middle
// ("/home/…/main.c"), keeping whole characters of its start and its end, so
// that both the top folders and the file name stay; a text that fits is
// returned as it is. The result may be a column narrower than `width` where
// a wide character would not fit.
std::u16string ElideMiddle(std::u16string_view text, size_t width);
