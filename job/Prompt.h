// Questions a worker puts to the user. Each call blocks the worker until the
// user has answered on the owner's thread.
//
// Every yes/no question carries its identity beside its text: an answerer
// that answers without asking (velmora-cli, a test) switches on the identity
// and never on the wording.
#pragma once

#include <optional>
#include <string>

class IPrompt {
 public:
  enum class Icon { Question, Information };
  enum class Question {
    Subfolders,     // "search the subfolders too?", before the first subfolder
    OpenSavedFile,  // "open the saved workbook?", after a save
  };
  virtual ~IPrompt() = default;
  // A Yes/No question box showing `text`; true when the answer is Yes.
  virtual bool AskYesNo(Question question, const std::u16string& text,
                        const std::u16string& caption, Icon icon) = 0;
  // A save-file dialog. `filter` lists "name|pattern|" pairs and ends in "|"
  // ("Excel(*.xlsx)|*.xlsx||"); `defaultExt` ("xlsx") is appended to a name
  // typed without an extension; replacing an existing file is confirmed
  // first. Returns the chosen native path, or nothing when cancelled.
  virtual std::optional<std::string> AskSaveFile(const std::u16string& filter,
                                                 const std::u16string& defaultExt) {
    (void)filter;
    (void)defaultExt;
    return std::nullopt;
  }
};
