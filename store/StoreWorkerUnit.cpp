#include "store/StoreWorkerUnit.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

void RunAside(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop wait;
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        wait.exec();
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}
