#include "Platform/Timers/WorkerThread.h"

#include <pthread.h>

namespace lumivale::timers {

WorkerThread::WorkerThread(std::string name, Diagnostics diagnostics)
    : loop_(std::move(diagnostics)), thread_([this, name = std::move(name)] {
          ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
          try {
              loop_.run();
          } catch (const EventLoopError&) {
              // poll itself failed: the thread ends and its work is dropped, as after a stop.
          }
      }) {}

WorkerThread::~WorkerThread() {
    loop_.stop();
    thread_.join();
}

} // namespace lumivale::timers
