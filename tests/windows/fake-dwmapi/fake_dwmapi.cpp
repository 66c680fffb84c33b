// Test stand-in of the desktop window manager's library: records each
// window attribute that the host sets, one line "<window> <attribute>
// <value>" in the file that DOVRA_FAKE_DWM_RECORD names, and refuses the
// attribute that DOVRA_FAKE_DWM_REFUSE names, as an older system would.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute,
                                                                      LPCVOID value, DWORD size) {
  const char* refused = std::getenv("DOVRA_FAKE_DWM_REFUSE");
  const bool refuse = refused && std::strtoul(refused, nullptr, 10) == attribute;
  long long shown = -1;
  if (value && size == sizeof(BOOL)) shown = *static_cast<const BOOL*>(value);
  if (const char* path = std::getenv("DOVRA_FAKE_DWM_RECORD")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%llu %lu %lld%s\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)),
                   static_cast<unsigned long>(attribute), shown, refuse ? " refused" : "");
      std::fclose(f);
    }
  }
  return refuse ? E_INVALIDARG : S_OK;
}
