// The program's own allocation functions, over the C runtime's heap. The
// library's versions report an exhausted heap by throwing, and the program
// is built without exception support: every allocation in it asks for a
// null instead (new (std::nothrow)) and copes with one. The test programs
// link the library's versions.
//
// What this cannot reach: the C runtime's own start-up, before WinMain,
// allocates (the command line and environment copies, the exit table,
// its locks) and does not survive a null there: the process ends with an
// exception before any line of the program runs, holding no lock and no
// window. Nothing inside the program can mend that, short of replacing
// the runtime's start-up; it is left so, and a later start works.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

// Nothing in the program uses these; a later plain new that did would end
// the program on an exhausted heap, as the uncaught exception would have.
void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1)) return block;
    std::abort();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
