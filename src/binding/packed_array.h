#pragma once
// The engine's packed arrays that the library fills or reads: a new array is resized once and
// filled by one block copy through the pointer to its first element.
#include <cstdint>
#include <cstring>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>

#include "binding/errors.h"
#include "binding/math_types.h"
#include "binding/opaque_value.h"

namespace corvane::binding {

template <abi::VariantType Type, class Element, auto IndexFn, auto ConstIndexFn = nullptr>
class PackedArray : public OpaqueValue<Type, abi::PACKED_ARRAY_SIZE> {
public:
    using element_type = Element;

    PackedArray() = default;  // a new empty array

    // A new array holding a copy of a contiguous range whose elements have the engine element's
    // layout (e.g. a std::vector of plain float records), made by one block copy.
    template <std::ranges::contiguous_range Range>
    static PackedArray copy_of(const Range& range) {
        using U = std::ranges::range_value_t<Range>;
        static_assert(sizeof(U) == sizeof(Element) && alignof(U) == alignof(Element) &&
                          std::is_trivially_copyable_v<U>,
                      "element layouts must match");
        const std::span<const U> elements(std::ranges::data(range), std::ranges::size(range));
        PackedArray array;
        if (!elements.empty()) {
            array.resize(static_cast<int64_t>(elements.size()));
            Element* first = array.data();
            if (first == nullptr) {
                raise_error(std::string("the engine gave no element pointer for a ") + type_name(Type));
            }
            std::memcpy(static_cast<void*>(first), elements.data(), elements.size() * sizeof(Element));
        }
        return array;
    }

    // Copy of an engine array of this type that lies at `source` (shares its storage until written).
    static PackedArray copy_at(abi::ConstTypePtr source) { return PackedArray(source); }

    // The array a variant holds or strictly converts to; not live (is_live() false) when refused.
    static PackedArray convert_from(abi::ConstVariantPtr variant) { return PackedArray(FromVariant{}, variant); }

    int64_t size() const {
        ensure_main_thread(type_name(Type));
        int64_t count = 0;
        builtin_method(Type, BuiltinMethod::Size)(const_cast<abi::TypePtr>(this->ptr()), nullptr, &count, 0);
        return count;
    }

    void resize(int64_t count) {
        ensure_main_thread(type_name(Type));
        const abi::ConstTypePtr args[1] = {&count};
        int64_t error = 0;
        builtin_method(Type, BuiltinMethod::Resize)(this->ptr(), args, &error, 1);
        if (error != 0) {
            raise_error(std::string("resizing a ") + type_name(Type) + " to " + std::to_string(count) +
                        " elements failed with engine error " + std::to_string(error));
        }
    }

    // Writable pointer to element 0 (the array takes its own buffer first); null when empty.
    Element* data() {
        ensure_main_thread(type_name(Type));
        return reinterpret_cast<Element*>((engine().*IndexFn)(this->ptr(), 0));
    }

    // The elements where they lie, without copying.
    std::span<const Element> view() const
        requires(ConstIndexFn != nullptr)
    {
        const int64_t count = size();
        if (count <= 0) {
            return {};
        }
        const auto* first = reinterpret_cast<const Element*>((engine().*ConstIndexFn)(this->ptr(), 0));
        if (first == nullptr) {
            raise_error(std::string("the engine gave no element pointer for a ") + type_name(Type));
        }
        return {first, static_cast<std::size_t>(count)};
    }

private:
    using Base = OpaqueValue<Type, abi::PACKED_ARRAY_SIZE>;
    struct FromVariant {};

    explicit PackedArray(abi::ConstTypePtr source) : Base(typename Base::Uninitialized{}) {
        this->copy_from_raw(source);
    }

    PackedArray(FromVariant, abi::ConstVariantPtr variant) : Base(typename Base::Uninitialized{}) {
        this->convert_from_variant(variant);
    }
};

using PackedByteArray = PackedArray<abi::PACKED_BYTE_ARRAY, uint8_t, &Interface::packed_byte_array_operator_index,
                                    &Interface::packed_byte_array_operator_index_const>;
using PackedInt32Array = PackedArray<abi::PACKED_INT32_ARRAY, int32_t, &Interface::packed_int32_array_operator_index>;
using PackedVector2Array =
    PackedArray<abi::PACKED_VECTOR2_ARRAY, Vector2, &Interface::packed_vector2_array_operator_index>;
using PackedVector3Array =
    PackedArray<abi::PACKED_VECTOR3_ARRAY, Vector3, &Interface::packed_vector3_array_operator_index>;
using PackedColorArray = PackedArray<abi::PACKED_COLOR_ARRAY, Color, &Interface::packed_color_array_operator_index>;

}  // namespace corvane::binding
