// The store file (store.txt): its values or a fault, never a crash.
#include <map>

#include "FuzzText.h"
#include "engine/io/KeyValueStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, int> values;
    std::string fault;
    engine::KeyValueStore::Parse(FuzzText(data, size), engine::KeyValueStore::HeaderFor("haymaw"), values, fault);
    return 0;
}
