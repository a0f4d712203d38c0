// The persistent cache of compiled methods code as LLVM's object cache: a module's identifier is
// its key (see jit.cpp), and its object code is kept in the entry of that key.
#pragma once
#include <memory>
#include <string>

#include <llvm/ExecutionEngine/ObjectCache.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/MemoryBuffer.h>

#include "runtime/compiler/methods_cache.h"

namespace qor::cmp {

class MethodsObjectCache final : public llvm::ObjectCache {
public:
    explicit MethodsObjectCache(std::string directory) : directory_(std::move(directory)) {}
    bool usable() const { return !directory_.empty(); }
    // Whether the last object compiled through it was kept (its entry written).
    bool kept() const { return kept_; }

    void notifyObjectCompiled(const llvm::Module* module, llvm::MemoryBufferRef object) override {
        kept_ = write_cache_entry(directory_, module->getModuleIdentifier(), object.getBuffer().str());
    }
    std::unique_ptr<llvm::MemoryBuffer> getObject(const llvm::Module* module) override {
        std::string payload;
        if (!read_cache_entry(directory_, module->getModuleIdentifier(), &payload)) return nullptr;
        return llvm::MemoryBuffer::getMemBufferCopy(payload, module->getModuleIdentifier());
    }

private:
    std::string directory_;
    bool kept_ = false;
};

}  // namespace qor::cmp
