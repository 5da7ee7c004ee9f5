// Included first in every C++ source of the debug builds. The formatting
// library's engine for char is compiled once, inside the shared fmt library,
// which exports it; declaring that here keeps each source that formats a
// message (every log line does) from compiling a copy of its own, a fifth of
// such a source's object code.
#pragma once

#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                              basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
