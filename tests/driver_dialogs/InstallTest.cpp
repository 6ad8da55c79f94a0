// The installation: its log, when the dialog shows, what it answers, and
// saving the log.

#include "DialogsTestSupport.h"
#include "driver/Dialogs.h"
#include "driver_dialogs/DrvInstall.h"
#include "platform/os/Text.h"
#include "platform/ui/Edit.h"
#include "platform/ui/SaveDialog.h"
#include "tests/platform/os/FileSizeLimit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace dlgtest;
using namespace platform::os::literals;
namespace fs = std::filesystem;

// Compared exactly with the dialog's label when a critical step fails, and as a not-equal when
// only non-critical steps fail, so the two cases are told apart by the label alone.
const std::string kSerious = std::string(
    "При установке драйвера произошли серьезные ошибки. Пожалуйста, проанализируйте журнал установки драйвера. "
    "В случае необходимости, сохраните содержимое журнала в файл и свяжитесь со службой технической поддержки "
    "компании Corvex."_cp);

// Reads in binary, so the CR LF pairs that the log and the saved journal hold reach the comparison
// unchanged. A file that cannot be opened reads as empty text, because inserting a buffer that
// yields nothing leaves the string empty.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of this statement, and the
// file is complete before the next line of a test reads or copies it.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every test gets its own folder_ holding empty src and dst folders, made in SetUp before any
// source file is written.
class Install : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    fs::create_directories(folder_ / "src");
    fs::create_directories(folder_ / "dst");
  }
  // The trailing slash is kept because the installer joins these folders with bare file names; the
  // expected log lines show the source and target as the folder string followed directly by the
  // file name.
  std::string Dir(const char* name) const { return (folder_ / name).string() + "/"; }
  // Each source file holds its own extension as text, so reading a target afterwards tells which
  // source file reached it. For example, the .ini source holds ".ini".
  void Source(std::initializer_list<const char*> extensions) {
    for (const char* ext : extensions) Write(folder_ / "src" / ("Ferrowick_V30" + std::string(ext)), ext);
  }
  // The log of a run, as the dialog holds it afterwards.
  std::vector<std::string> Log(const std::string& source, const std::string& target, bool& result, bool& critical) {
    // Builds the dialog without showing it and calls CopyDriverFiles directly, so no modal answer
    // is needed. The copy's result and the dialog's critical flag come back through the two
    // reference parameters.
    const auto dialog = ui::CreateOwned<driver_dialogs::TInstallProcDialog>(nullptr);
    result = dialog->CopyDriverFiles(source, target);
    critical = dialog->CriticalError();
    std::vector<std::string> lines;
    // Copies the memo line by line, so a test can compare the whole log or look for single lines
    // in it.
    for (int i = 0; i < dialog->ProcessMemo->Lines().Count(); ++i) lines.push_back(dialog->ProcessMemo->Lines()[i]);
    return lines;
  }
  // Runs the installation; the dialog, when it shows, is answered by act
  // after its label and log are taken.
  bool Run(const std::string& source, const std::string& target, std::function<void(ui::TCustomForm&)> act = {}) {
    // Cleared first, so a run in which the dialog never shows leaves it false.
    shown_ = false;
    // The default answer stays in force after Run returns, so act is captured by value rather than
    // by reference to this parameter.
    ui::THeadlessDriver::SetDefaultModalAnswer([&, act](ui::TCustomForm& form) {
      // ASSERT_EQ inside the lambda returns only from the lambda, so a wrong form skips the
      // capture and the click but does not stop the test.
      ASSERT_EQ(form.Name(), "InstallProcDialog");
      EXPECT_EQ(form.Caption(), "Установка драйвера..."_cp);
      shown_ = true;
      label_ = Shown(form, "MessageLabel");
      log_ = Shown(form, "ProcessMemo");
      if (act) act(form);
      else Click(form, "CancelBitBtn");
    });
    // The dialog shows only when a step logs an error. Its answer runs inside this call, so
    // shown_, label_ and log_ are set by the time it returns.
    return driver_dialogs::InstallDriver(0, source, target);
  }

  // Set by the modal answer during the last Run; label_ and log_ are meaningful only when this is
  // true.
  bool shown_ = false;
  std::string label_;
  std::string log_;
};

// Each copy step writes these four log lines in this order: its header, the source path, the
// target path and the outcome.
std::vector<std::string> Step(std::string_view header, const std::string& source, const std::string& target,
                              std::string_view outcome) {
  return {std::string(header), std::string("Исходный файл: "_cp) + source, std::string("Целевой файл: "_cp) + target,
          std::string(outcome)};
}

TEST_F(Install, SameFolderLogsSuccessForEveryStepAndCopiesNothing) {
  Source({".srv", ".ini", ".cfg", ".edd", ".ico"});
  const std::string d = Dir("src");
  // Read-only files: a copy onto one of them would fail.
  for (const auto& entry : fs::directory_iterator(folder_ / "src")) fs::permissions(entry.path(), fs::perms::owner_read);
  // The log starts with these two header lines before any step.
  std::vector<std::string> expected = {"GUID={15EEE945-B447-4659-ABE2-8E4FF2BBFC65}",
                                       std::string("Name=Драйвер поддержки OPC серверов. Версия 3.0"_cp)};
  const std::string ok = std::string("Успешное копирование файла."_cp);
  // The expected log holds exactly these steps, so in this same-folder run the .cfg and .edd files
  // add no line at all.
  for (auto step : {Step("Копируем сервер доступа к устройству..."_cp, d + "Ferrowick_V30.srv", d + "Ferrowick_V30.srv", ok),
                    Step("Копируется конфигурационный файл по умолчанию..."_cp, d + "Ferrowick_V30.ini",
                         d + "Ferrowick_V30.ini", ok),
                    Step("Копируется файл пиктограммы сервера..."_cp, d + "Ferrowick_V30.ico", d + "Ferrowick_V30.ico", ok)})
    expected.insert(expected.end(), step.begin(), step.end());
  bool result = false, critical = true;
  // The whole log is compared, so any extra or reordered line fails the test.
  EXPECT_EQ(Log(d, d, result, critical), expected);
  EXPECT_TRUE(result);
  EXPECT_FALSE(critical);

  // Other spellings of the same folder are the same files.
  fs::create_directory_symlink(folder_ / "src", folder_ / "link");
  // These are a symlink to src, a doubled slash and a "/./" segment. Each must be recognised as
  // the source folder, so the run succeeds without showing the dialog.
  for (const std::string& other : {(folder_ / "link").string() + "/", (folder_ / "src").string() + "//",
                                   (folder_ / "src").string() + "/./"}) {
    SCOPED_TRACE(other);
    EXPECT_TRUE(Run(d, other));
    EXPECT_FALSE(shown_);
  }
  // The .ini still holds its own text, so no copy touched it.
  EXPECT_EQ(Read(folder_ / "src/Ferrowick_V30.ini"), ".ini");
}

// No .srv file is present, and its absence is the critical case.
TEST_F(Install, MissingServerShowsTheSeriousErrorsAndFails) {
  Source({".ini", ".edd"});
  EXPECT_FALSE(Run(Dir("src"), Dir("dst")));
  EXPECT_TRUE(shown_);
  EXPECT_EQ(label_, kSerious);
  // The log shown in the dialog separates its lines with CR LF, so the error line is found with
  // the breaks on both sides.
  EXPECT_NE(log_.find("\r\nERROR: Файл не найден!\r\n"_cp), std::string::npos) << log_;
  // The copy goes on after the failed server step.
  EXPECT_EQ(Read(folder_ / "dst/Ferrowick_V30.ini"), ".ini");  // the rest is still installed
}

TEST_F(Install, MissingDescriptionAndIconAreNoFailure) {
  Source({".srv", ".ini"});
  bool result = false, critical = true;
  // No .cfg is present either, which is why a third warning appears.
  const auto lines = Log(Dir("src"), Dir("dst"), result, critical);
  EXPECT_TRUE(result);
  const auto has = [&](std::string_view line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Копируется файл описания устройства..."_cp));
  EXPECT_TRUE(has("WARRNING: Файл описания устроства не определен."_cp));
  EXPECT_TRUE(has("WARRNING: Файл конфигурации поумолчанию не определен."_cp));  // the .cfg
  // The icon step is not even announced when the file is absent, unlike the description step,
  // which announces itself and then warns.
  EXPECT_FALSE(has("Копируется файл пиктограммы сервера..."_cp));
  // Two successes, for the .srv and the .ini, are the only copies made.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Успешное копирование файла."_cp), 2);
  // Warnings alone do not show the dialog.
  EXPECT_TRUE(Run(Dir("src"), Dir("dst")));
  EXPECT_FALSE(shown_);
  EXPECT_EQ(Read(folder_ / "dst/Ferrowick_V30.srv"), ".srv");
}

TEST_F(Install, WriteProtectedSettingsShowTheNonCriticalMessageAndSucceed) {
  Source({".srv", ".ini", ".cfg", ".edd", ".ico"});
  Write(folder_ / "dst/Ferrowick_V30.ini", "kept");
  // The installed .ini is made read-only, so its copy fails with a non-critical error.
  fs::permissions(folder_ / "dst/Ferrowick_V30.ini", fs::perms::owner_read);
  EXPECT_TRUE(Run(Dir("src"), Dir("dst")));
  EXPECT_TRUE(shown_);
  EXPECT_NE(label_, kSerious);
  EXPECT_NE(label_.find("не влияющие на работу драйвера"_cp), std::string::npos) << label_;
  EXPECT_NE(log_.find("ERROR: Ошибка копирвания файла!"_cp), std::string::npos);
  // The read-only target keeps its old content, and the later steps still run, as the .ico below
  // shows.
  EXPECT_EQ(Read(folder_ / "dst/Ferrowick_V30.ini"), "kept");
  EXPECT_EQ(Read(folder_ / "dst/Ferrowick_V30.ico"), ".ico");
}

// A copy stopped half-way (a full disk) leaves the installed file whole and
// nothing of the new one; a link at a target name is replaced, its file kept.
TEST_F(Install, ACopyThatFailsHalfWayKeepsTheInstalledFile) {
  // Two rounds: a server file that is too big is critical, while a description file that is too
  // big is not, yet both make the copy fail.
  for (const auto& [tooBig, critical] : {std::pair{".srv", true}, std::pair{".edd", false}}) {
    fs::remove_all(folder_ / "dst");
    fs::create_directories(folder_ / "dst");
    for (const std::string ext : {".srv", ".ini", ".edd"}) {
      // 256 KiB against the 64 KiB limit set below makes that one copy stop part-way, while the
      // small files still fit.
      Write(folder_ / "src" / ("Ferrowick_V30" + ext), ext == tooBig ? std::string(256 * 1024, 'n') : "new");
      Write(folder_ / "dst" / ("Ferrowick_V30" + ext), "installed");
    }
    Write(folder_ / "elsewhere.ini", "elsewhere");
    fs::remove(folder_ / "dst/Ferrowick_V30.ini");
    // The target .ini is a symlink to a file outside dst. The install must replace the link with a
    // regular file and leave the file it points to unchanged.
    fs::create_symlink(folder_ / "elsewhere.ini", folder_ / "dst/Ferrowick_V30.ini");
    // Both start opposite to what is expected, so the checks below prove that Log wrote them.
    bool result = true, wasCritical = !critical;
    {
      // Scoped, so the limit ends before the checks below read the files.
      const fwtest::FileSizeLimit limit(64 * 1024);
      Log(Dir("src"), Dir("dst"), result, wasCritical);
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(wasCritical, critical);
    const std::string kept = Read(folder_ / "dst" / ("Ferrowick_V30" + std::string(tooBig)));
    EXPECT_TRUE(kept == "installed") << tooBig << ": " << kept.size() << " bytes";
    EXPECT_EQ(Read(folder_ / "elsewhere.ini"), "elsewhere");
    EXPECT_EQ(Read(folder_ / "dst/Ferrowick_V30.ini"), "new");
    // Exactly the three target names remain, so no temporary or partial file is left in dst.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "dst"), fs::directory_iterator()), 3) << "no fragment";
  }
}

TEST_F(Install, SaveWritesTheLogLinesAndCancelWritesNothing) {
  Source({".ini"});
  const std::string saved = (folder_ / "journal.txt").string();
  // Saved: every line with CR LF, and the click closes the dialog.
  ui::THeadlessDriver::AnswerNextSaveDialog([&](ui::TSaveDialog& dialog, std::string& name) {
    EXPECT_EQ(dialog.Title, "Сохранить журнал как..."_cp);
    EXPECT_EQ(dialog.Filter, "Текстовые файлы (*.txt)|*.txt"_cp);
    name = saved;
    return true;
  });
  // The run fails because no .srv exists, which makes the dialog show. The save click closes it,
  // so act needs no further click.
  EXPECT_FALSE(Run(Dir("src"), Dir("dst"), [](ui::TCustomForm& form) { Click(form, "SaveLogBitBtn"); }));
  // The file matches the log as shown in the dialog, including each CR LF.
  EXPECT_EQ(Read(saved), log_);  // CR LF after each line
  EXPECT_NE(log_.find("\r\n"), std::string::npos);

  fs::remove(saved);
  // Returning false is the user cancelling the save dialog, so nothing is written.
  ui::THeadlessDriver::AnswerNextSaveDialog([](ui::TSaveDialog&, std::string&) { return false; });
  EXPECT_FALSE(Run(Dir("src"), Dir("dst"), [](ui::TCustomForm& form) { Click(form, "SaveLogBitBtn"); }));
  EXPECT_FALSE(fs::exists(saved));
}

TEST_F(Install, LogThatCannotBeSavedIsReportedAndKept) {
  Source({".ini"});
  const fs::path saved = folder_ / "journal.txt";
  // Queued in order: the first save goes to a folder that does not exist, and the second goes to a
  // real path.
  for (const fs::path& path : {folder_ / "no-such-folder/journal.txt", saved}) {
    ui::THeadlessDriver::AnswerNextSaveDialog([path](ui::TSaveDialog&, std::string& name) {
      name = path.string();
      return true;
    });
  }
  std::string boxText;
  EXPECT_FALSE(Run(Dir("src"), Dir("dst"), [&](ui::TCustomForm& form) {
    // Queued before the click, because the click shows the message box modally and waits for its
    // answer.
    ui::THeadlessDriver::AnswerNextModal([&](ui::TCustomForm& box) {
      EXPECT_EQ(box.Name(), "MessageBoxDialog");
      boxText = Shown(box, "MessageLabel");
      Click(box, "OkBitBtn");
    });
    Click(form, "SaveLogBitBtn");
    // Still open with its log, so the user can try again.
    EXPECT_EQ(form.ModalResult(), ui::mrNone);
    EXPECT_EQ(Shown(form, "ProcessMemo"), log_);
    Click(form, "SaveLogBitBtn");
  }));
  // The message names the path that could not be written.
  EXPECT_NE(boxText.find("no-such-folder/journal.txt"), std::string::npos) << boxText;
  // The second attempt from the same open dialog writes the log.
  EXPECT_EQ(Read(saved), log_);
}

}  // namespace
