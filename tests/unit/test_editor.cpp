#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/editor.h"
#include "core/ui_port.h"
#include "tests/fake/ui_fake.h"
#include "tests/unit/core_temp_folder.h"

namespace {
class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_fake::reset();
    unsetenv("VISUAL");
    unsetenv("EDITOR");
  }
  void TearDown() override {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
  }
};
}  // namespace

TEST_F(Editor, NoFileShowsTheTipAndStartsNothing) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  TempFolder::write("vesktips", "@15312 other\r\n@15313 \tNo file to edit.\\nSet one first.\r\n");
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    ui_fake::reset();
    edit_external(nullptr, none);
    EXPECT_EQ(ui_fake::count("run_and_wait"), 0u);
    auto alerts = ui_fake::events_of("alert_box");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "No file to edit.\nSet one first.");
    EXPECT_EQ(alerts[0].value, TEMPLATE_REPORT * 1000);
  }
}

TEST_F(Editor, VisualBeforeEditorBeforeNotepad) {
  struct Case {
    const char* visual;
    const char* editor;
    const char* command;
  } cases[] = {
      {"vi", "ed", "vi notes.txt"},
      {nullptr, "ed", "ed notes.txt"},
      {"", "ed", "ed notes.txt"},  // an empty value counts as unset
      {nullptr, nullptr, "notepad notes.txt"},
  };
  for (const auto& c : cases) {
    ui_fake::reset();
    c.visual ? setenv("VISUAL", c.visual, 1) : unsetenv("VISUAL");
    c.editor ? setenv("EDITOR", c.editor, 1) : unsetenv("EDITOR");
    edit_external(nullptr, "notes.txt");
    auto runs = ui_fake::events_of("run_and_wait");
    ASSERT_EQ(runs.size(), 1u) << c.command;
    EXPECT_EQ(runs[0].text, c.command);
  }
}

TEST_F(Editor, NameWithBlanksReachesTheEditorWhole) {
  setenv("EDITOR", "notepad", 1);
  edit_external(nullptr, "C:\\My Documents\\todo list.txt");
  auto runs = ui_fake::events_of("run_and_wait");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "notepad \"C:\\My Documents\\todo list.txt\"");
}

TEST_F(Editor, CommandsOver519CharactersAreNotRun) {
  setenv("VISUAL", "ed", 1);
  std::string fits(519 - 3, 'f');  // "ed " + name = 519
  edit_external(nullptr, fits.c_str());
  ASSERT_EQ(ui_fake::count("run_and_wait"), 1u);
  EXPECT_EQ(ui_fake::events_of("run_and_wait")[0].text, "ed " + fits);

  ui_fake::reset();
  std::string too_long(519 - 2, 'f');
  edit_external(nullptr, too_long.c_str());
  EXPECT_EQ(ui_fake::count("run_and_wait"), 0u);
  EXPECT_EQ(ui_fake::count("alert_box"), 0u);
}
