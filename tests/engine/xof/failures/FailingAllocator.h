#pragma once
// This test program's global operator new can be told to fail: after
// FailAt(n), the allocation n places on (0: the next one) throws
// std::bad_alloc (the nothrow forms return null), once; every other
// allocation succeeds.
namespace failing {

void FailAt(long n);
void Disarm();
// Whether the armed failure has happened since FailAt.
bool Fired();

}  // namespace failing
