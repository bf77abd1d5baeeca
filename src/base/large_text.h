// Growing a text that may reach hundreds of megabytes (the node's ledger list) cheaply.
#pragma once

#include <cstddef>
#include <string>

namespace vorl {

// Makes room in `text` for `more` bytes beyond its size, doubling its capacity as it grows.
// A buffer of several megabytes is asked of the kernel as huge pages before anything is
// written to it: a fresh page costs a fault the first time it is touched, and faulting in
// a ledger list 4 KiB at a time costs several times reading it from the socket (0.7 s for
// 200 MB here, against 30 ms in 2 MiB pages). The advice changes no byte and may be ignored.
void reserve_for_append(std::string& text, std::size_t more);

}  // namespace vorl
