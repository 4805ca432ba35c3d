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
//
// A task must not be dropped where it is made: an exception escaping a dropped task is lost. The
// task type is declared [[nodiscard]] here, before QCoro defines it, so every compiler warns of a
// dropped task; a task left to finish on its own goes through detach() (Detach.h), which reports
// what escapes it. This header must come before any of QCoro's: the declaration after QCoro's
// definition is a warning of its own ("attributes ignored"), an error in the builds that treat
// warnings as errors.
#pragma once

namespace QCoro {
template <typename T> class [[nodiscard]] Task;
} // namespace QCoro

#include <qcoro/qcorotask.h>

namespace lumivale::async {

template <class T = void> using Task = QCoro::Task<T>;

} // namespace lumivale::async
