// The release is built without exceptions, yet the C++ library's containers,
// strings and std::function still report their failures by throwing: each
// throw brings the exception classes, the unwinder and the verbose terminate
// handler (with its demangler). Nothing here catches, so a throw could only
// end in std::terminate; these definitions, linked before the library, end
// the process at once instead. Only the release links this file: the test
// builds keep the library's own.
#include <bits/functexcept.h>
#include <cstdlib>
#include <new>
#include <string>

namespace std {

void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }

}  // namespace std

// The library's operator new throws std::bad_alloc: out of memory ends the
// process here too. The library's operator delete frees with free().
void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    std::abort();
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }

// The library's own std::string is compiled with exceptions: linking it
// brings its unwind tables, which the linker keeps whole, and through them
// the exception runtime. Instantiated here, without exceptions, only the
// members the program calls remain.
template class std::__cxx11::basic_string<char>;
