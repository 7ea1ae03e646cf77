#include "platform/file.h"

#include "platform/win32/windows.h"

#include <climits>

namespace vindral::platform {

namespace {

HANDLE handleOf(intptr_t value) {
  return win32::systemHandle(value);
}

// One call moves at most this much; larger transfers take several.
constexpr size_t kLargestTransfer = 1u << 30;

DWORD chunk(size_t bytes) {
  return static_cast<DWORD>(bytes < kLargestTransfer ? bytes : kLargestTransfer);
}

/// 100-ns units since 1601 as seconds since 1970.
int64_t unixSeconds(const FILETIME& time) {
  constexpr int64_t kFrom1601 = 116444736000000000;
  constexpr int64_t kUnitsPerSecond = 10000000;
  const auto units = static_cast<int64_t>(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
  return (units - kFrom1601) / kUnitsPerSecond;
}

/// An existing file opened for reading with `sharing`. A folder does not open without
/// FILE_FLAG_BACKUP_SEMANTICS, and a device is refused: it is no file.
FileHandle openForReading(std::u16string_view path, DWORD sharing) {
  const auto name = win32::systemPath(path);
  if (!name) return {};
  FileHandle file(win32::storedHandle(::CreateFileW(name->c_str(), GENERIC_READ, sharing, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (file && ::GetFileType(handleOf(file.get())) != FILE_TYPE_DISK) return {};
  return file;
}

}  // namespace

bool FileHandle::close() {
  if (m_value < 0) return true;
  const bool closed = ::CloseHandle(handleOf(m_value)) != FALSE;
  m_value = -1;
  return closed;
}

bool FileHandle::writeAll(const void* buffer, size_t bytes) const {
  const auto* at = static_cast<const unsigned char*>(buffer);
  while (bytes > 0) {
    DWORD put = 0;
    if (!::WriteFile(handleOf(m_value), at, chunk(bytes), &put, nullptr) || put == 0) return false;
    at += put;
    bytes -= put;
  }
  return true;
}

std::optional<size_t> FileHandle::readSome(void* buffer, size_t bytes) const {
  DWORD got = 0;
  if (!::ReadFile(handleOf(m_value), buffer, chunk(bytes), &got, nullptr)) return std::nullopt;
  return got;
}

bool FileHandle::seek(uint64_t offset) const {
  if (offset > static_cast<uint64_t>(LLONG_MAX)) return false;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(handleOf(m_value), distance, nullptr, FILE_BEGIN) != FALSE;
}

bool FileHandle::seekToEnd() const {
  LARGE_INTEGER distance;
  distance.QuadPart = 0;
  return ::SetFilePointerEx(handleOf(m_value), distance, nullptr, FILE_END) != FALSE;
}

std::optional<uint64_t> FileHandle::size() const {
  LARGE_INTEGER bytes;
  if (m_value < 0 || !::GetFileSizeEx(handleOf(m_value), &bytes)) return std::nullopt;
  return static_cast<uint64_t>(bytes.QuadPart);
}

bool FileHandle::resize(uint64_t bytes) const {
  // The system cuts at the position: go there and come back.
  LARGE_INTEGER here;
  LARGE_INTEGER none;
  none.QuadPart = 0;
  if (!::SetFilePointerEx(handleOf(m_value), none, &here, FILE_CURRENT) || !seek(bytes)) return false;
  const bool cut = ::SetEndOfFile(handleOf(m_value)) != FALSE;
  return ::SetFilePointerEx(handleOf(m_value), here, nullptr, FILE_BEGIN) && cut;
}

File File::openRead(std::u16string_view path) {
  // Writers share too, so that a log being written can be read.
  return File(openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

File File::openReadDenyWrite(std::u16string_view path) {
  return File(openForReading(path, FILE_SHARE_READ));
}

bool File::info(FileInfo& out) const {
  BY_HANDLE_FILE_INFORMATION information;
  if (!m_handle || !::GetFileInformationByHandle(handleOf(m_handle.get()), &information)) return false;
  out.size = uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  out.lastWrite = unixSeconds(information.ftLastWriteTime);
  out.lastAccess = unixSeconds(information.ftLastAccessTime);
  out.creation = unixSeconds(information.ftCreationTime);
  out.attributes = information.dwFileAttributes;
  out.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

}  // namespace vindral::platform
