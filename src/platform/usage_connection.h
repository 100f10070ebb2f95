// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

// One connection to the network extension's usage service. Nothing is sent
// before the service has shown that it meets the requirement.
class UsageConnection : public QObject
{
    Q_OBJECT

public:
    using Reply = std::function<void(const QByteArray &data)>;
    using ErrorHandler = std::function<void()>;

    using QObject::QObject;

    // Asks for the counts gathered since the last take. Exactly one of reply
    // or onError runs later, on the event loop: onError when the service is
    // missing, refused, broke the connection or did not answer in time.
    virtual void takeUsage(Reply reply, ErrorHandler onError) = 0;
    // Blocks for at most timeout, without running the event loop, until
    // every take asked for so far has had its reply or error; those run
    // inside. Only for the app's last moments, when nothing else may run.
    virtual void waitForReplies(std::chrono::milliseconds timeout) = 0;

signals:
    // The connection is of no more use; a later take needs a new one.
    void invalidated();
};

// Opens usage connections by service name.
class UsageConnector
{
public:
    virtual ~UsageConnector() = default;

    // requirement is the text the service's program must meet. No value when
    // no connection can be attempted at all.
    virtual std::unique_ptr<UsageConnection> connectToService(const QString &serviceName,
                                                              const QString &requirement) = 0;
};
