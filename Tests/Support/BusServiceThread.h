// A fake system service's bus connection, served from a thread of the test (the fakes of logind and
// of systemd's manager): method calls are answered there, and the test can run its work there too.
// Header-only: a test program that uses it links the power-management module for the bus.
#pragma once

#include "Platform/FileDescriptor/UniqueFd.h"
#include "Platform/PowerManagement/SystemBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lumivale::testing {

// The connection a fake service (`who`, for the message) serves on; throws std::runtime_error when
// the bus at `address` cannot be reached.
inline SdBusPtr openFakeBus(const std::string& address, const std::string& who) {
    BusFailure failure;
    auto bus = openBus(address, std::chrono::seconds{5}, failure);
    if (!bus) throw std::runtime_error(who + ": " + failure.description());
    return bus;
}

class BusServiceThread {
public:
    // Serves nothing until start(), so that the service can register its objects on bus() first.
    explicit BusServiceThread(SdBusPtr bus) : bus_(std::move(bus)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~BusServiceThread() { stop(); }
    BusServiceThread(const BusServiceThread&) = delete;
    BusServiceThread& operator=(const BusServiceThread&) = delete;

    sd_bus* bus() const { return bus_.get(); }

    void start() {
        std::lock_guard lock{mutex_};
        if (serving_) return;
        serving_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    // Ends serving and joins the thread; the connection stays until this object goes.
    void stop() {
        {
            std::lock_guard lock{mutex_};
            serving_ = false;
        }
        wake();
        if (thread_.joinable()) thread_.join();
    }

    // Runs `work` on the serving thread and waits for it; an exception it throws is rethrown here.
    // Throws std::logic_error when the thread does not serve (not started yet, or stopped), or stops
    // before it ran the work: nothing would ever run it.
    void run(std::function<void(sd_bus*)> work) {
        Task task{std::move(work), {}};
        auto finished = task.done.get_future();
        {
            std::lock_guard lock{mutex_};
            if (!serving_) throw std::logic_error(notServing);
            tasks_.push_back(std::move(task));
        }
        wake();
        finished.get();
    }

private:
    struct Task {
        std::function<void(sd_bus*)> work;
        std::promise<void> done;
    };
    static constexpr const char* notServing =
        "BusServiceThread::run: the thread does not serve (not started, or stopped)";

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
    }

    void serve() {
        for (;;) {
            while (sd_bus_process(bus_.get(), nullptr) > 0) {
            }
            std::vector<Task> tasks;
            bool serving = false;
            {
                std::lock_guard lock{mutex_};
                serving = serving_;
                tasks.swap(tasks_);
            }
            if (!serving) {
                for (auto& task : tasks) task.done.set_exception(std::make_exception_ptr(std::logic_error(notServing)));
                return;
            }
            for (auto& task : tasks) {
                try {
                    task.work(bus_.get());
                    task.done.set_value();
                } catch (...) {
                    task.done.set_exception(std::current_exception());
                }
            }
            if (!tasks.empty()) continue;
            pollfd fds[2] = {{sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0},
                             {wake_.get(), POLLIN, 0}};
            ::poll(fds, 2, 1000);
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake_.get(), &count, sizeof count);
        }
    }

    SdBusPtr bus_;
    UniqueFd wake_;
    std::mutex mutex_; // guards the two below
    std::vector<Task> tasks_;
    bool serving_ = false;
    std::thread thread_;
};

} // namespace lumivale::testing
