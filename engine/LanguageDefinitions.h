// Languages a user defines in a TOML file, added to the registry or put in
// place of a built-in language of the same key. The file is read whole and
// checked whole before the registry is built: a file with any fault is
// refused, with the line and column of the first fault, and none of its
// definitions is used.
//
// The file holds one [[language]] table per language:
//
//   [[language]]
//   key = "pas"                 # what --lang takes: a-z, 0-9, "_", "-"
//   name = "Pascal"             # shown in the dialog and the reports
//   extensions = ["pas", "pp"]  # lower-cased; without the dot
//   filenames = ["Makefile"]    # whole file names, matched exactly
//   ticked = true               # ticked when a program starts
//   line_comments = ["//"]
//   block_comments = [{ begin = "{", end = "}" },
//                     { begin = "(*", end = "*)", nested = true }]
//   strings = [{ open = "'", doubled = true },
//              { open = "\"", escape = "\\", multiline = true },
//              { open = "R\"", raw = true }]
//
// The rules each definition must follow are in README.md ("Languages of your
// own").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ExtInfo.h"

// What is wrong with a definitions file, and where: line and column count
// from 1, and are 0 when the fault is the file's as a whole (it cannot be
// read).
struct CDefinitionError {
  std::string path;
  uint32_t line = 0;
  uint32_t column = 0;
  std::string reason;

  // "PATH:LINE:COLUMN: reason", or "PATH: reason" without a place.
  std::string Text() const;
};

// A definition that takes the place of a built-in language, and where.
struct CReplacedLanguage {
  std::u16string key;
  uint32_t line = 0;
  uint32_t column = 0;
};

// A definitions file as read: its rows for the registry, and what the
// record of a run says about it.
struct CLanguageDefinitions {
  std::string path;    // as given
  std::string sha256;  // lower-case hex of the bytes read
  std::vector<CExtInfo> rows;
  std::vector<CReplacedLanguage> replaced;  // in the file's order
};

// Reads and checks the definitions in `text`, read from `path`. Returns
// false with the first fault in `error`.
bool ParseLanguageDefinitions(const std::string& path, const std::string& text,
                              CLanguageDefinitions& definitions, CDefinitionError& error);

// Reads the file at `path` and checks it as above.
bool LoadLanguageDefinitions(const std::string& path, CLanguageDefinitions& definitions,
                             CDefinitionError& error);

// Where the file both programs read at start lives:
// $XDG_CONFIG_HOME/velmora/languages.toml, or ~/.config/velmora/languages.toml
// when XDG_CONFIG_HOME is unset, empty or not an absolute path. Empty when
// neither it nor HOME says where.
std::string UserLanguagesPath();

// Puts `definitions` into the registry. Call once, before anything asks for
// the registry (Languages(), FindLanguage()...): returns false, and changes
// nothing, when the registry is already built.
bool UseLanguageDefinitions(CLanguageDefinitions definitions);

// The definitions the registry was built with; null when none.
const CLanguageDefinitions* LanguageDefinitionsInUse();
