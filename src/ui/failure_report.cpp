#include "ui/failure_report.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "common/version.h"

namespace ui {
namespace {

std::string demangle(const char* name) {
#if defined(__GNUG__)
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) return readable.get();
#endif
    return name;
}

/// Kind of the exception being handled; must be called inside a catch block.
std::string current_kind() {
#if defined(__GNUG__)
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        return demangle(type->name());
    }
#endif
    return "unknown";
}

std::string kind_of(const std::exception& e) { return demangle(typeid(e).name()); }

/// "kind: message" for the failure and for every failure nested inside it.
void append_chain(std::string& report, const std::exception_ptr& failure, bool outermost) {
    const char* lead = outermost ? "" : "\n  caused by: ";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        report += lead + kind_of(e) + ": " + e.what();
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            if (nested->nested_ptr()) append_chain(report, nested->nested_ptr(), false);
        }
    } catch (...) {
        report += lead + current_kind();
    }
}

}  // namespace

std::string failure_kind(const std::exception_ptr& failure) {
    if (!failure) return "unknown";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return kind_of(e);
    } catch (...) {
        return current_kind();
    }
}

std::string failure_message(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

std::string describe_failure(const std::exception_ptr& failure, const std::string& last_stage) {
    std::string report = "Failure: ";
    if (failure) {
        append_chain(report, failure, true);
    } else {
        report += "unknown";
    }
    if (!last_stage.empty()) report += "\n  during: " + last_stage;
    report += std::string("\n  in: Corvenna ") + corvenna::VERSION;
    return report;
}

}  // namespace ui
