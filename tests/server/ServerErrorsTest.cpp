// The server's error texts and their way into the shared error list.

#include "server/ServerErrors.h"

#include "platform/os/Text.h"
#include "server/ServerData.h"
#include "tests/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace platform::os::literals;
using server::TBaseErrorClass;
namespace code = server::ErrorCode;

// The fixture comes from server_test::ServerTest, which supplies OpenSection, Errors() and driver_
// for the section-bound tests below. The tests that only check texts use plain TEST and need no
// fixture.
class ServerErrors : public server_test::ServerTest {};

// Each code is compared byte for byte against the literal in the same _cp form, so any edit to the
// error table, including spacing or punctuation, breaks this test.
TEST(ServerErrorTexts, KeepTheirExactBytes) {
  const TBaseErrorClass errors;
  // Two blanks before the last word, English text, no final full stop.
  EXPECT_EQ(errors.GetErrorText(code::NoServerInterface, 0),
            "Интерфейс к OPC серверу не  инициализирован."_cp);
  EXPECT_EQ(errors.GetErrorText(code::DcomSecurity, 0), "Failed to initialize DCOM security");
  EXPECT_EQ(errors.GetErrorText(code::TrayIcon, 0), "Ошибка загрузки иконки серверного приложения"_cp);
  EXPECT_EQ(errors.GetErrorText(code::AdviseSink, 0), "OPC: Ошибка установки обработчика событий"_cp);
  EXPECT_EQ(errors.GetErrorText(code::NoConnectionPoints, 0),
            "Сервер не поддерживает интерфейс IConnectionPointContainer."_cp);
  EXPECT_EQ(errors.GetErrorText(code::ServerShutdown, 0), "OPC сервер выгружен."_cp);
  // TagInfoErrorText is a free function outside the code table, so GetErrorText cannot reach it.
  EXPECT_EQ(server::TagInfoErrorText(), "Ошибка получения информации о теге из базы DLM"_cp);
}

// The second argument 4711 does not appear in the text. The comparison with argument 0 shows that
// CommandFailed ignores it completely.
TEST(ServerErrorTexts, CommandFailureShowsNoInformation) {
  const TBaseErrorClass errors;
  EXPECT_EQ(errors.GetErrorText(code::CommandFailed, 4711), "Ошибка обработки команды."_cp);
  EXPECT_EQ(errors.GetErrorText(code::CommandFailed, 4711), errors.GetErrorText(code::CommandFailed, 0));
}

TEST(ServerErrorTexts, UnlistedCodesShareOneText) {
  const TBaseErrorClass errors;
  const std::string unknown = std::string("Общая незарегистрированная ошибка драйвера."_cp);
  // These codes have no entry of their own, so each falls back to the one shared text, including
  // the positive codes 1 and 100.
  for (std::int32_t c : {-1, -9, -14, -18, -19, -20, -36, 1, 100})
    EXPECT_EQ(errors.GetErrorText(c, 0), unknown) << c;
  // Every listed code has a text of its own.
  std::set<std::string> texts;
  // The listed codes are 0, -2..-8, -15..-17 and -21..-35, which is 1 + 7 + 3 + 15 = 26 codes.
  for (std::int32_t c : {0, -2, -3, -4, -5, -6, -7, -8, -15, -16, -17, -21, -22, -23, -24, -25, -26,
                         -27, -28, -29, -30, -31, -32, -33, -34, -35}) {
    const std::string text = errors.GetErrorText(c, 0);
    EXPECT_NE(text, unknown) << c;
    texts.insert(text);
  }
  // A set size of 26 proves that no two listed codes share a text.
  EXPECT_EQ(texts.size(), 26u);
}

TEST_F(ServerErrors, WithoutSectionNothingIsReported) {
  TBaseErrorClass errors;
  // No section has been opened yet, so neither ReportError nor ReportText may write anything or
  // fail.
  errors.ReportError(code::TrayIcon, 0);
  errors.ReportText(code::BadQuality, "x");
  // A section exists, but this server has not opened it.
  driver_ = exchange::TIntercomInterface::Create(exchange::kSectionName, 0);
  errors.ReportError(code::TrayIcon, 0);
  EXPECT_EQ(Errors().Count, 0);
  // A detached owner counts as no section.
  server::Intercom = exchange::TIntercomInterface::Open("no such section");
  ASSERT_NE(server::Intercom, nullptr);
  errors.ReportText(code::BadQuality, "x");
  EXPECT_EQ(Errors().Count, 0);
}

TEST_F(ServerErrors, ReportErrorWritesCodeAndTableText) {
  OpenSection();
  server::ServerErrors->ReportError(code::TrayIcon, 0);
  server::ServerErrors->ReportError(code::CommandFailed, 17);
  const exchange::TServerErrorBlock block = Errors();
  ASSERT_EQ(block.Count, 2);
  // Entries keep the order of the calls. The numeric codes are -15 for TrayIcon and -8 for
  // CommandFailed, with the text taken from the table.
  EXPECT_EQ(block.Entries[0].Code, -15);
  EXPECT_EQ(server_test::EntryText(block.Entries[0]), "Ошибка загрузки иконки серверного приложения"_cp);
  EXPECT_EQ(block.Entries[1].Code, -8);
  EXPECT_EQ(server_test::EntryText(block.Entries[1]), "Ошибка обработки команды."_cp);
  // A stored Time above 40000 shows that a real timestamp was written rather than zero.
  EXPECT_GT(block.Entries[0].Time, 40000.0);
}

TEST_F(ServerErrors, AnExceptionGivesItsMessage) {
  OpenSection();
  const std::runtime_error failure("access violation");
  // When an exception is passed, its message replaces the table text while the code stays -8.
  server::ServerErrors->ReportError(code::CommandFailed, 3, &failure);
  const exchange::TServerErrorBlock block = Errors();
  ASSERT_EQ(block.Count, 1);
  EXPECT_EQ(block.Entries[0].Code, -8);
  EXPECT_EQ(server_test::EntryText(block.Entries[0]), "access violation");
}

TEST_F(ServerErrors, ReportTextIsCutAndTheListStopsAtHundred) {
  OpenSection();
  // 300 characters go in but only the first 255 are kept, as the check on Entries[0] shows.
  server::ServerErrors->ReportText(code::BadQuality, std::string(300, 'q'));
  // This loop adds 99 entries with codes -101..-199, bringing the list to exactly 100.
  for (int i = 1; i < 100; ++i) server::ServerErrors->ReportText(-100 - i, "e");
  // This 101st report finds the list full and is dropped without trace.
  server::ServerErrors->ReportText(code::ServerShutdown, "dropped");
  const exchange::TServerErrorBlock block = Errors();
  ASSERT_EQ(block.Count, 100);
  EXPECT_EQ(server_test::EntryText(block.Entries[0]), std::string(255, 'q'));
  EXPECT_EQ(block.Entries[99].Code, -199);
  // Sequence also stops at 100, so the dropped report does not advance it.
  EXPECT_EQ(block.Sequence, 100);
}

}  // namespace
