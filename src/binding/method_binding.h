#pragma once
// Binds a member function of a registered class as an engine method: its registration data and
// its two call entries (variant call and pointer call), all derived from the member-function
// pointer. Every call runs one frame: the refused-engine check, argument count (variant call),
// decoding of every argument in order, the instance's guard (shared for const methods, exclusive
// otherwise), the method, release of the guard, the result; any failure is caught here and never
// reaches the engine.
//
// A bound class T provides CLASS_NAME (engine name) and QUALIFIED_NAME (for guard messages).
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/abi.h"
#include "binding/bind_guard.h"
#include "binding/call_failure.h"
#include "binding/call_text.h"
#include "binding/engine_refusal.h"
#include "binding/param_codec.h"

namespace corvane::binding {

// A string usable as a template argument.
template <std::size_t N>
struct FixedString {
    char text[N];
    constexpr FixedString(const char (&source)[N]) { std::copy_n(source, N, text); }
    constexpr const char* c_str() const { return text; }
};

// What the engine holds as the class's instance: the guard state beside the native object.
template <class T>
struct Instance {
    BindState guard;
    T value;
};

// Registration data of one method.
struct MethodDescription {
    const char* name;
    uint32_t flags;
    abi::VariantType return_type;
    abi::ArgumentMetadata return_metadata;
    std::span<const char* const> parameter_names;
    std::span<const abi::VariantType> parameter_types;
    std::span<const abi::ArgumentMetadata> parameter_metadata;
    abi::MethodCall call;
    abi::MethodPtrCall ptrcall;
};

template <class F>
struct MemberFunction;

template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using ResultType = R;
    using Params = std::tuple<std::decay_t<A>...>;
    static constexpr bool IS_CONST = false;
    static constexpr std::size_t ARITY = sizeof...(A);
};

template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) const> : MemberFunction<R (C::*)(A...)> {
    static constexpr bool IS_CONST = true;
};

template <FixedString Name, auto Method, FixedString... ParameterNames>
class MethodBinding {
    using Traits = MemberFunction<decltype(Method)>;
    using Class = typename Traits::Class;
    using R = typename Traits::ResultType;
    using Params = typename Traits::Params;
    static constexpr std::size_t ARITY = Traits::ARITY;
    static_assert(sizeof...(ParameterNames) == ARITY, "one parameter name per parameter");
    static constexpr std::array<const char*, ARITY> PARAMETER_NAMES{ParameterNames.c_str()...};

    template <std::size_t I>
    using ParamType = std::tuple_element_t<I, Params>;

    template <std::size_t... I>
    static constexpr auto types(std::index_sequence<I...>) {
        return std::array<abi::VariantType, ARITY>{Param<ParamType<I>>::TYPE...};
    }
    template <std::size_t... I>
    static constexpr auto metadata(std::index_sequence<I...>) {
        return std::array<abi::ArgumentMetadata, ARITY>{Param<ParamType<I>>::METADATA...};
    }
    static constexpr auto PARAMETER_TYPES = types(std::make_index_sequence<ARITY>{});
    static constexpr auto PARAMETER_METADATA = metadata(std::make_index_sequence<ARITY>{});

    static constexpr CallContext context() { return {Class::CLASS_NAME, Name.c_str()}; }

    static Instance<Class>& instance_of(abi::InstancePtr instance) {
        if (instance == nullptr) {
            throw CallFailure("the call has no instance");
        }
        return *static_cast<Instance<Class>*>(instance);
    }

    // Decodes in parameter order (braced initialization evaluates left to right).
    template <std::size_t... I>
    static Params decode_variants(const abi::ConstVariantPtr* args, std::index_sequence<I...>) {
        return Params{Param<ParamType<I>>::from_variant(args[I], I, PARAMETER_NAMES[I])...};
    }
    template <std::size_t... I>
    static Params decode_natives(const abi::ConstTypePtr* args, std::index_sequence<I...>) {
        return Params{Param<ParamType<I>>::from_native(args[I], I, PARAMETER_NAMES[I])...};
    }

    // Runs the method under the guard; the guard is released before the result is written.
    static R run(Instance<Class>& instance, Params& params) {
        auto invoke = [&](auto&... args) -> R { return (instance.value.*Method)(args...); };
        if constexpr (Traits::IS_CONST) {
            const SharedHold hold(instance.guard, Class::QUALIFIED_NAME);
            return std::apply(invoke, params);
        } else {
            const ExclusiveHold hold(instance.guard, Class::QUALIFIED_NAME);
            return std::apply(invoke, params);
        }
    }

public:
    static void variant_call(void*, abi::InstancePtr instance, const abi::ConstVariantPtr* args, abi::Int argc,
                             abi::VariantPtr r_return, abi::CallError* r_error) noexcept {
        const CallContext call = context();
        try {
            if (engine_refused()) [[unlikely]] {
                throw_engine_refused();
            }
            if (argc != static_cast<abi::Int>(ARITY)) {
                throw CallFailure(argument_count_reason(ARITY, argc));
            }
            Instance<Class>& target = instance_of(instance);
            Params params = decode_variants(args, std::make_index_sequence<ARITY>{});
            if constexpr (std::is_void_v<R>) {
                run(target, params);
                Variant().assign_to(r_return);
            } else {
                const R result = run(target, params);
                Result<R>::to_variant(result).assign_to(r_return);
            }
            if (r_error != nullptr) {
                r_error->error = abi::CALL_OK;
            }
        } catch (...) {
            fail_call(call, r_error);
        }
    }

    static void ptr_call(void*, abi::InstancePtr instance, const abi::ConstTypePtr* args,
                         abi::TypePtr r_return) noexcept {
        const CallContext call = context();
        try {
            if (engine_refused()) [[unlikely]] {
                throw_engine_refused();
            }
            Instance<Class>& target = instance_of(instance);
            Params params = decode_natives(args, std::make_index_sequence<ARITY>{});
            if constexpr (std::is_void_v<R>) {
                run(target, params);
            } else {
                const R result = run(target, params);
                if (r_return != nullptr) {
                    Result<R>::to_native(result, r_return);
                }
            }
        } catch (...) {
            fail_call(call, nullptr);
        }
    }

    static constexpr MethodDescription describe() {
        return MethodDescription{
            Name.c_str(),
            Traits::IS_CONST ? (abi::METHOD_FLAG_NORMAL | abi::METHOD_FLAG_CONST) : abi::METHOD_FLAG_NORMAL,
            Result<R>::TYPE,
            Result<R>::METADATA,
            std::span<const char* const>(PARAMETER_NAMES),
            std::span<const abi::VariantType>(PARAMETER_TYPES),
            std::span<const abi::ArgumentMetadata>(PARAMETER_METADATA),
            &variant_call,
            &ptr_call,
        };
    }
};

// One entry of a class's method table: the method's engine name, its member function, then one
// name per parameter, e.g. bind_method<"block_at", &World::block_at, "x", "y", "z">().
template <FixedString Name, auto Method, FixedString... ParameterNames>
constexpr MethodDescription bind_method() {
    return MethodBinding<Name, Method, ParameterNames...>::describe();
}

}  // namespace corvane::binding
