/*
 * Keeps one process-wide map of request shapes, guarded by a single mutex. Both functions hold the
 * lock for their whole lookup or store and copy the shape, so no reference into the map outlives
 * the lock.
 */
#include "ai/request_memory.h"

#include <map>
#include <mutex>

namespace velnarod::ai {

namespace {

struct Memory {
    std::mutex lock;
    std::map<std::string, RequestShape> shapes;
};

// Generations run on worker threads, one after another or (in tests) side by side.
Memory& memory() {
    static Memory instance;
    return instance;
}

std::string keyOf(const std::string& apiBase, const std::string& model) {
    // The line feed keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise share a
    // key.
    return effectiveApiBase(apiBase) + '\n' + model;
}

}  // namespace

RequestShape rememberedShape(const std::string& apiBase, const std::string& model) {
    Memory& m = memory();
    const std::scoped_lock hold(m.lock);
    const auto found = m.shapes.find(keyOf(apiBase, model));
    return found == m.shapes.end() ? RequestShape{} : found->second;
}

void rememberShape(const std::string& apiBase, const std::string& model,
                   const RequestShape& shape) {
    Memory& m = memory();
    const std::scoped_lock hold(m.lock);
    m.shapes[keyOf(apiBase, model)] = shape;
}

}  // namespace velnarod::ai
