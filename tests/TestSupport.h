// Helpers shared by the engine tests: the language table, temporary folders
// and files, and UTF-8 literals as UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/ExtInfo.h"

// Builds the language table for each test and frees it afterwards.
class LanguageTableTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildLanguageTable(); }
  void TearDown() override {
    FreeLanguageTable();
    g_extInfoMap.clear();
  }
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // Writes `bytes` to `name` inside the folder and returns the full path.
  std::string Write(const std::string& name, std::string_view bytes) const;

 private:
  std::string m_path;
};

// UTF-8 text to UTF-16.
std::u16string U16(std::string_view utf8);
