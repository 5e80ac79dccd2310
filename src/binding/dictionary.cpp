#include "binding/dictionary.h"

#include "binding/engine_string.h"
#include "binding/errors.h"

namespace corvane::binding {

Dictionary::Dictionary() = default;

void Dictionary::set(std::string_view key, const Variant& value) {
    ensure_main_thread("Dictionary");
    const Variant key_variant(String{key});
    // The engine inserts a missing key with a nil value and hands back its live slot.
    abi::VariantPtr slot = engine().dictionary_operator_index(ptr(), key_variant.ptr());
    if (slot == nullptr) {
        raise_error("the engine gave no dictionary slot for key \"" + std::string(key) + "\"");
    }
    value.assign_to(slot);
}

}  // namespace corvane::binding
