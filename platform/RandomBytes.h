// Unpredictable bytes from the operating system's generator, for the filler
// bytes of encryption headers.
#pragma once

#include <cstddef>

void RandomBytes(void* Buffer, std::size_t Count);
