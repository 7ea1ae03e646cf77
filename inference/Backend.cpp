/*
 * Maps type numbers to factories for createBackend, and gates loading and running on modelLoaded,
 * so infer reaches inferInternal only after initInternal has succeeded.
 */
#include "inference/Backend.h"

#include <map>

namespace vindral {

namespace {

std::map<int, const BackendFactory*>& factories() {
  // Built on first use, so static factories in other sources can register in any order; it is
  // complete before the first of them is, and so is destroyed after them.
  static std::map<int, const BackendFactory*> items;
  return items;
}

}  // namespace

BackendFactory::BackendFactory(int type, Make make) : m_type(type), m_make(make) {
  factories()[type] = this;
}

BackendFactory::~BackendFactory() {
  auto& items = factories();
  const auto it = items.find(m_type);
  // If B replaced A under type 3, destroying A finds B here and leaves its entry.
  if (it != items.end() && it->second == this) items.erase(it);
}

std::unique_ptr<backend> createBackend(int type, std::shared_ptr<ErrorMsg> holder) {
  const auto it = factories().find(type);
  if (it == factories().end()) return nullptr;
  return it->second->m_make(std::move(holder));
}

int backend::init(const BackendParams& params) {
  if (modelLoaded) {
    report(errorMsg.get(), "backend", BackendResult_Success, "The model has already been loaded !!");
    return BackendResult_Success;
  }
  const int result = initInternal(params);
  // Stays false after a failed load, so init can be tried again.
  modelLoaded = result == BackendResult_Success;
  return result;
}

int backend::infer(const TensorVec& inputs) {
  if (!modelLoaded)
    return report(errorMsg.get(), "backend", BackendResult_RuntimeFailed,
                  "The model was not loaded before calling `infer` !!");
  return inferInternal(inputs);
}

}  // namespace vindral
