// The small COM pieces for the web view's SDK: completion and event handlers
// made from functions, texts the SDK hands out, and failures named by call
// and code.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "platform/win32/win32_text.hpp"

namespace dovra::platform::win32 {

using Microsoft::WRL::ComPtr;

// A handler of the SDK as a small COM object around a function: mingw's WRL
// has no Callback() to make one.
template <class Interface, class Method>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> fn) : iid_(iid), fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::function<HRESULT(Args...)> fn_;
  std::atomic<ULONG> refs_{1};
};

template <class Interface, class Fn>
ComPtr<Interface> handler(const IID& iid, Fn fn) {
  ComPtr<Interface> out;
  out.Attach(new Handler<Interface, decltype(&Interface::Invoke)>(iid, std::move(fn)));
  return out;
}

// Text that the SDK hands out and the caller frees.
inline std::string take_text(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

inline Error com_error(std::string_view call, HRESULT hr) {
  return Error{std::string(call) + " failed (" + hresult_hex(hr) + ")"};
}

}  // namespace dovra::platform::win32
