// The hand-made pair the details tests read, in the engine and through the
// command line: a comment reworded, a block comment grown by a line and a
// blank line added (none of them steps); a line whose code and comment both
// changed; a line deleted; a line added.
#pragma once

inline constexpr const char* kDetailsOld =
    "int a;          // 1\n"
    "/* block\n"
    "   comment */\n"
    "int b = 1;      // 4 old note\n"
    "int c;\n"
    "int d;\n"
    "int e;\n";

inline constexpr const char* kDetailsNew =
    "int a;          // 1 reworded\n"
    "/* block\n"
    "   comment\n"
    "   longer */\n"
    "\n"
    "int b = 2;      // 6 new note\n"
    "int c;\n"
    "int e;\n"
    "int f;\n";
