/*
 * Turns a failed system call's error code, or a thrown exception, into a short Russian cause for
 * the user's box. The error-code overload compares the code with portable std::errc conditions, so
 * one test matches every platform code that maps to that condition. The exception overload takes
 * the code out of an exception that carries one and passes it to the first overload.
 */
#include "services/failure_cause.h"

#include <filesystem>
#include <new>

namespace korsi {

std::string failureCause(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return "нет прав доступа";
  if (error == std::errc::not_a_directory) return "на пути стоит файл, а не папка";
  if (error == std::errc::read_only_file_system) return "диск доступен только для чтения";
  if (error == std::errc::no_space_on_device) return "на диске нет места";
  if (error == std::errc::no_such_file_or_directory) return "нет такого файла или папки";
  if (error == std::errc::is_a_directory) return "это папка, а не файл";
  if (error == std::errc::file_exists) return "такой файл уже есть";
  if (error == std::errc::filename_too_long) return "слишком длинное имя";
  if (error == std::errc::invalid_argument || error == std::errc::illegal_byte_sequence) {
    return "недопустимое имя файла";
  }
  if (error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy) {
    return "файл занят другой программой";
  }
  if (error == std::errc::file_too_large) return "файл слишком велик";
  if (error == std::errc::io_error) return "ошибка чтения или записи на диске";
  if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system) {
    return "открыто слишком много файлов";
  }
  if (error == std::errc::not_enough_memory) return "не хватает памяти";
  // A code none of the tests above match is given by number, e.g. value 1234 gives "системная
  // ошибка 1234".
  return "системная ошибка " + std::to_string(error.value());
}

std::string failureCause(const std::exception& error) {
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    return failureCause(file->code());
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return failureCause(system->code());
  // An out-of-memory exception carries no code, so it is recognised by its type; any other
  // exception without a code gets the generic internal-error text.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "не хватает памяти";
  return "внутренняя ошибка программы";
}

}  // namespace korsi
