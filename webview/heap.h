// Objects and strings of the layer live on the process heap. The C++
// runtime's operator new throws, and in a static build that drags the whole
// exception machinery into the executable; the layer needs none of it.
#pragma once

#include <windows.h>

#include <new>
#include <wchar.h>

template <class T, class... Args>
T* heapNew(Args... args)
{
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(T));
    return memory ? new (memory) T(args...) : nullptr;
}

template <class T>
void heapDelete(T* object)
{
    object->~T();
    HeapFree(GetProcessHeap(), 0, object);
}

// A copy of text on the process heap; NULL for NULL or when out of memory.
inline wchar_t* heapCopy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t* copy = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (copy)
        memcpy(copy, text, bytes);
    return copy;
}

inline void heapFree(void* memory)
{
    if (memory)
        HeapFree(GetProcessHeap(), 0, memory);
}
