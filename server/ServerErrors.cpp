/*
 * Turns the server's error codes into texts and appends (code, text) entries to the shared error
 * list reached through Intercom. GetErrorText looks a code up in a fixed table and falls back to a
 * general text. ReportError and ReportAbout both build their text and pass it to ReportText.
 * ReportText is the only place that writes, and it does nothing while the section is closed.
 */
#include "server/ServerErrors.h"

#include "exchange/OPCSharedMemory.h"
#include "platform/os/Text.h"
#include "server/ServerData.h"

namespace server {

using namespace platform::os::literals;

namespace {

// One table row. Codes are unique within kErrorTexts, so the first match is the only match.
struct TErrorText {
  std::int32_t Code;
  std::string_view Text;
};

// The texts are kept byte for byte as the driver's log has always shown
// them (two blanks in -25 included).
constexpr TErrorText kErrorTexts[] = {
    {ErrorCode::Success, "Успешное выполнение операции."_cp},
    {ErrorCode::DuplicateAddress, "Ошибка дублирования физического адреса тега."_cp},
    {ErrorCode::EmptyPrefix, "Устройству приписан пустой префикс."_cp},
    {ErrorCode::Reinitialisation, "Попытка реинициализации драйвера."_cp},
    {ErrorCode::NotInitialised, "Драйвер не инициализирован."_cp},
    {ErrorCode::BadParameters, "Ошибка в параметрах функции."_cp},
    {ErrorCode::NotSupported, "Функция не поддерживается драйвером."_cp},
    {ErrorCode::CommandFailed, "Ошибка обработки команды."_cp},
    {ErrorCode::TrayIcon, "Ошибка загрузки иконки серверного приложения"_cp},
    {ErrorCode::DeviceServerStart, "Ошибка запуска сервера доступа к устройству"_cp},
    {ErrorCode::DeviceServerStop, "Ошибка останова сервера доступа к устройству."_cp},
    {ErrorCode::DcomSecurity, "Failed to initialize DCOM security"},
    {ErrorCode::TagProcessing, "Ошибка при обработке OPC тега."_cp},
    {ErrorCode::BadQuality, "Плохое качество тега."_cp},
    {ErrorCode::UnsupportedType, "OPC: Не поддерживаемый тип."_cp},
    {ErrorCode::NoServerInterface, "Интерфейс к OPC серверу не  инициализирован."_cp},
    {ErrorCode::GroupCreation, "Ошибка создания группы в OPC сервере."_cp},
    {ErrorCode::ItemAddition, "Тег не может быть добавлен в группу."_cp},
    {ErrorCode::AdviseSink, "OPC: Ошибка установки обработчика событий"_cp},
    {ErrorCode::DataCallback, "OPC: Ошибка установки функции обратного вызова."_cp},
    {ErrorCode::OpcWrite, "Ошибка записи в OPC сервер."_cp},
    {ErrorCode::ShutdownAdvise, "Ошибка поддержки интерфейса IOPCShutdown."_cp},
    {ErrorCode::NoShutdownInterface, "Сервер не поддерживает интерфейс IOPCShutdown."_cp},
    {ErrorCode::NoConnectionPoints, "Сервер не поддерживает интерфейс IConnectionPointContainer."_cp},
    {ErrorCode::ServerShutdown, "OPC сервер выгружен."_cp},
    {ErrorCode::UnreadableStream, "OPC: Ошибка чтения потока данных."_cp},
};

// Returned for any code without a row, -19 among them.
constexpr std::string_view kUnknownErrorText = "Общая незарегистрированная ошибка драйвера."_cp;

}  // namespace

// -19 is absent from kErrorTexts, so its text is reached only through this function, never through
// GetErrorText.
std::string_view TagInfoErrorText() { return "Ошибка получения информации о теге из базы DLM"_cp; }

// A linear scan over the table; information plays no part in choosing the text.
std::string TBaseErrorClass::GetErrorText(std::int32_t code, std::int32_t /*information*/) const {
  for (const TErrorText& entry : kErrorTexts)
    if (entry.Code == code) return std::string(entry.Text);
  return std::string(kUnknownErrorText);
}

void TBaseErrorClass::ReportError(std::int32_t code, std::int32_t information,
                                  const std::exception* error) {
  // Checking here skips the table lookup when nothing could be written. ReportText checks again
  // because it is also called directly.
  if (!SectionOpen()) return;
  if (error != nullptr) {
    // The exception's message replaces the table text entirely, so information is not used on this
    // path.
    ReportText(code, error->what());
  } else {
    ReportText(code, GetErrorText(code, information));
  }
}

void TBaseErrorClass::ReportText(std::int32_t code, std::string_view text) {
  if (!SectionOpen()) return;
  Intercom->ServerErrors()->Add(code, text);
}

void TBaseErrorClass::ReportAbout(std::int32_t code, std::string_view subject) {
  // For subject "Tag1" and code -27 the entry reads "Tag1 " followed by the -27 text. The string
  // is built even when the section is closed, and ReportText then drops it.
  ReportText(code, std::string(subject) + " " + GetErrorText(code, 0));
}

}  // namespace server
