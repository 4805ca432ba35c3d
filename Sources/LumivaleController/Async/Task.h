// The task type of every asynchronous operation of the controller and its ports: QCoro's task, a
// C++20 coroutine that starts at once when called, can be awaited by several coroutines, and lets
// the coroutine finish on its own when the task object is dropped (a detached task). An exception
// that escapes the coroutine is stored and thrown again on the thread of the awaiting coroutine.
//
// Coroutines that suspend must take their arguments by value: a reference argument may no longer
// exist when the coroutine resumes. Never build a lambda (or a std::function from one) inside a
// co_await expression: g++ 12 destroys that temporary twice. Bind it, or the task, to a local
// first, or return the task from a plain function. `co_return x;` moves from `x` even when it is a
// member or a reference (QCoro 0.8 takes any lvalue as a forwarding reference); return a copy,
// `co_return T(x);`, of anything that must keep its value.
#pragma once

#include <qcoro/qcorotask.h>

namespace lumivale::async {

template <class T = void> using Task = QCoro::Task<T>;

} // namespace lumivale::async
