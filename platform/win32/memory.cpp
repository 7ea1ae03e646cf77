#include "platform/memory.h"

#include "platform/win32/windows.h"

namespace vindral::platform {

void wipe(void* at, size_t bytes) {
  ::SecureZeroMemory(at, bytes);
}

MappedMemory MappedMemory::allocate(size_t bytes) {
  if (bytes == 0) return {};
  void* data = ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (data == nullptr) return {};
  return MappedMemory(static_cast<unsigned char*>(data), bytes, Origin::Allocated);
}

void MappedMemory::unmap() {
  if (m_data) {
    if (m_origin == Origin::View)
      ::UnmapViewOfFile(m_data);
    else
      ::VirtualFree(m_data, 0, MEM_RELEASE);
  }
  m_data = nullptr;
  m_size = 0;
}

// A copy into a view meets the file's trouble as an exception when a page cannot be brought in: an in-page
// error on Windows (an access violation under Wine, which gets a bus error from its host). GCC has no
// structured exception handling, so the copy is one `rep movsb` between two labels, and a vectored handler
// that sees such a fault there, on the bytes still to be written, resumes after it with the copy marked as
// failed. The registers the instruction leaves behind are its outputs, so nothing else is lost.
extern "C" {
extern const char vindral_view_copy[];
extern const char vindral_view_copy_end[];
}

namespace {

__attribute__((noinline, noclone)) bool guardedCopy(unsigned char* to, const void* from, size_t bytes) {
  uint64_t failed = 0;
  asm volatile(
      ".globl vindral_view_copy\n"
      "vindral_view_copy:\n\t"
      "rep movsb\n"
      ".globl vindral_view_copy_end\n"
      "vindral_view_copy_end:\n"
      : "+D"(to), "+S"(from), "+c"(bytes), "+a"(failed)
      :
      : "memory");
  return failed == 0;
}

LONG CALLBACK viewFaultHandler(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  CONTEXT& context = *pointers->ContextRecord;
  const bool pageFault =
      record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
  if (!pageFault || record.NumberParameters < 2 ||
      context.Rip != reinterpret_cast<DWORD64>(vindral_view_copy))
    return EXCEPTION_CONTINUE_SEARCH;
  // Only the destination: a source that cannot be read is the caller's fault and stays one.
  const ULONG_PTR address = record.ExceptionInformation[1];
  if (address < context.Rdi || address - context.Rdi >= context.Rcx) return EXCEPTION_CONTINUE_SEARCH;
  context.Rax = 1;
  context.Rip = reinterpret_cast<DWORD64>(vindral_view_copy_end);
  return EXCEPTION_CONTINUE_EXECUTION;
}

/// The handler, installed once and removed when the library goes, so that no handler outlives its code.
class ViewFaultGuard {
 public:
  ViewFaultGuard() : m_handler(::AddVectoredExceptionHandler(1, viewFaultHandler)) {}
  ~ViewFaultGuard() {
    if (m_handler) ::RemoveVectoredExceptionHandler(m_handler);
  }
  ViewFaultGuard(const ViewFaultGuard&) = delete;
  ViewFaultGuard& operator=(const ViewFaultGuard&) = delete;

 private:
  void* m_handler;
};

}  // namespace

bool copyToView(unsigned char* to, const void* from, size_t bytes) {
  static const ViewFaultGuard guard;
  return guardedCopy(to, from, bytes);
}

}  // namespace vindral::platform
