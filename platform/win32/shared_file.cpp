#include "platform/shared_file.h"

#include "platform/win32/windows.h"

#include <atomic>
#include <new>

namespace vindral::platform {

namespace {

HANDLE handleOf(const FileHandle& handle) {
  return win32::systemHandle(handle.get());
}

OpenFailure failureOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return OpenFailure::Exists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OpenFailure::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::Missing;
    default:
      return OpenFailure::Other;
  }
}

DWORD dispositionOf(FileCreation creation) {
  switch (creation) {
    case FileCreation::OpenOrCreate:
      return OPEN_ALWAYS;
    case FileCreation::CreateNew:
      return CREATE_NEW;
    case FileCreation::OpenExisting:
      break;
  }
  return OPEN_EXISTING;
}

DWORD highPart(uint64_t value) {
  return static_cast<DWORD>(value >> 32);
}
DWORD lowPart(uint64_t value) {
  return static_cast<DWORD>(value);
}

}  // namespace

SharedFile SharedFile::open(std::u16string_view path, FileSharing sharing, FileCreation creation,
                            OpenFailure* failure) {
  OpenFailure ignored;
  OpenFailure& why = failure ? *failure : ignored;
  why = OpenFailure::Other;
  const auto name = win32::systemPath(path);
  if (!name) return {};
  // Every handle reads and writes, so Shared must let others do both, or two readers refuse each other. No
  // security attributes: the handle is not inherited.
  const DWORD share = sharing == FileSharing::Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  FileHandle file(
      win32::storedHandle(::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                        dispositionOf(creation), FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) {
    why = failureOf(::GetLastError());
    return {};
  }
  if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK) return {};
  why = OpenFailure::None;
  return SharedFile(std::move(file));
}

bool SharedFile::reserve(uint64_t bytes) {
  // Making the file that long gives it its clusters: a full disk answers here, not later in a view.
  const auto length = size();
  return length && (*length >= bytes || resize(bytes));
}

MappedMemory SharedFile::map(size_t bytes, void* preferred) {
  if (!m_handle || bytes == 0) return {};
  const win32::OwnedHandle mapping(::CreateFileMappingW(handleOf(m_handle), nullptr, PAGE_READWRITE,
                                                        highPart(bytes), lowPart(bytes), nullptr));
  if (!mapping) return {};
  void* view = nullptr;
  if (preferred) view = ::MapViewOfFileEx(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes, preferred);
  if (!view) view = ::MapViewOfFileEx(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes, nullptr);
  if (!view) return {};
  // The view keeps the mapping alive. Its handle goes now, so that the view alone stands in the way of
  // cutting the file, and unmapping it is enough.
  return MappedMemory(static_cast<unsigned char*>(view), bytes, MappedMemory::Origin::View);
}

namespace {

/// Names of the session's namespace: the system's objects of every process of the user's session.
std::wstring objectName(std::string_view prefix, std::string_view name) {
  std::wstring full(prefix.begin(), prefix.end());
  for (const char c : name) full += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return full;
}

std::wstring mappingName(std::string_view name) {
  return objectName("Local\\", name);
}

}  // namespace

bool NamedMemory::isTaken(std::string_view name) {
  const win32::OwnedHandle mapping(::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mappingName(name).c_str()));
  // A name that exists and does not open (another user's, another kind of object) counts as taken.
  return mapping || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

NamedMemory NamedMemory::create(std::string_view name, size_t bytes) {
  NamedMemory memory;
  memory.m_name = name;
  // Backed by the paging file, zeroed by the system. A mapping exists only while somebody has it open, so an
  // existing one belongs to a live owner.
  ::SetLastError(ERROR_SUCCESS);
  memory.m_handle = FileHandle(
      win32::storedHandle(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, highPart(bytes),
                                               lowPart(bytes), mappingName(name).c_str())));
  if (!memory.m_handle || ::GetLastError() == ERROR_ALREADY_EXISTS) return {};
  void* view = ::MapViewOfFile(handleOf(memory.m_handle), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
  if (!view) return {};
  memory.m_view = MappedMemory(static_cast<unsigned char*>(view), bytes, MappedMemory::Origin::View);
  return memory;
}

void NamedMemory::close() {
  // The name goes with the last handle and view of any process.
  m_view.unmap();
  m_handle.close();
}

namespace {

/// How long tryAcquire waits for the holder's answer. A thread starts at once, except under the loader's
/// lock (a library's start or end), where it cannot start until that lock is free: the lock is refused then.
constexpr DWORD kHolderAnswerMs = 2000;

/// What a lock and its holder thread share; the last of the two to let go of it deletes it. The events are
/// manual-reset: answered (the holder knows whether it holds the mutex), letGo (it should release it) and
/// released (it has).
struct LockRecord {
  std::wstring name;
  win32::OwnedHandle answered{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedHandle letGo{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  win32::OwnedHandle released{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HMODULE module = nullptr;  ///< a reference to this library, given back as the holder ends
  std::atomic<bool> acquired{false};
  std::atomic<int> users{2};

  bool complete() const { return answered && letGo && released; }
  void leave() {
    if (users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

/// The holder thread. The mutex belongs to it, and its wait keeps it owned until letGo. A mutex that existed
/// is taken only when it is free or its last owner ended without releasing it (abandoned, which hands it on).
DWORD WINAPI holdMutex(void* parameter) {
  auto* record = static_cast<LockRecord*>(parameter);
  ::SetLastError(ERROR_SUCCESS);
  const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, record->name.c_str());
  bool owned = false;
  if (mutex) {
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      owned = true;
    } else {
      const DWORD waited = ::WaitForSingleObject(mutex, 0);
      owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
  }
  record->acquired.store(owned, std::memory_order_release);
  ::SetEvent(record->answered.get());
  if (owned) {
    ::WaitForSingleObject(record->letGo.get(), INFINITE);
    ::ReleaseMutex(mutex);
  }
  if (mutex) ::CloseHandle(mutex);
  ::SetEvent(record->released.get());
  const HMODULE module = record->module;
  record->leave();
  ::FreeLibraryAndExitThread(module, 0);
}

}  // namespace

struct NamedLock::Held {
  LockRecord* record;
  win32::OwnedHandle holder;

  ~Held() {
    ::SetEvent(record->letGo.get());
    // The holder releases at once; one that the process's end has stopped releases nothing.
    const HANDLE done[] = {record->released.get(), holder.get()};
    ::WaitForMultipleObjects(2, done, FALSE, INFINITE);
    record->leave();
  }
};

NamedLock NamedLock::tryAcquire(std::string_view name) {
  auto* record = new (std::nothrow) LockRecord;
  if (!record) return {};
  const auto giveUp = [record] {
    record->users.store(1, std::memory_order_relaxed);
    record->leave();
    return NamedLock();
  };
  try {
    record->name = objectName("", name);
  } catch (const std::bad_alloc&) {
    return giveUp();
  }
  // The holder runs this library's code: it keeps the library loaded until it has ended.
  if (!record->complete() ||
      !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&holdMutex)), &record->module))
    return giveUp();
  constexpr SIZE_T kHolderStack = SIZE_T{64} * 1024;
  win32::OwnedHandle holder(
      ::CreateThread(nullptr, kHolderStack, holdMutex, record, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!holder) {
    ::FreeLibrary(record->module);
    return giveUp();
  }

  const HANDLE answer[] = {record->answered.get(), holder.get()};
  const DWORD waited = ::WaitForMultipleObjects(2, answer, FALSE, kHolderAnswerMs);
  if (waited == WAIT_OBJECT_0 && record->acquired.load(std::memory_order_acquire)) {
    NamedLock lock;
    lock.m_held.reset(new (std::nothrow) Held{record, std::move(holder)});
    if (lock.m_held) return lock;
  }
  // A holder that ended without an answer was stopped, and touches nothing any more.
  if (waited == WAIT_OBJECT_0 + 1) return giveUp();
  // Refused, or no answer in time: a holder that takes the mutex late lets go of it at once.
  ::SetEvent(record->letGo.get());
  record->leave();
  return {};
}

NamedLock::NamedLock() = default;
NamedLock::NamedLock(NamedLock&& other) noexcept = default;
NamedLock& NamedLock::operator=(NamedLock&& other) noexcept = default;
NamedLock::~NamedLock() = default;

void NamedLock::release() {
  m_held.reset();
}

}  // namespace vindral::platform
