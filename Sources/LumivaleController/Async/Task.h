// The task type of every asynchronous operation of the controller and its ports: QCoro's task, a
// C++20 coroutine that starts at once when called, can be awaited by several coroutines, and lets
// the coroutine finish on its own when the task object is dropped (a detached task). An exception
// that escapes the coroutine is stored and thrown again on the thread of the awaiting coroutine.
//
// Coroutines that suspend must take their arguments by value: a reference argument may no longer
// exist when the coroutine resumes.
#pragma once

#include <qcoro/qcorotask.h>

namespace lumivale::async {

template <class T = void> using Task = QCoro::Task<T>;

} // namespace lumivale::async
