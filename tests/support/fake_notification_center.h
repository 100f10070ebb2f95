// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "platform/notification_center.h"

// A notification centre held in memory: keeps what was posted, answers with
// the error a test sets, and lets a test click.
class FakeNotificationCenter final : public NotificationCenter
{
public:
    // Every request is kept, including those answered with an error.
    void add(const NotificationRequest &request, AddDone done = {}) override
    {
        m_requests << request;
        // done is optional and runs before add returns, with the error set by failAdds, which
        // stays empty otherwise.
        if (done)
            done(m_addError);
    }
    void requestAuthorization(AddDone done) override
    {
        // Each request is counted, whether it fails or not.
        ++m_authorizationRequests;
        if (done)
            done(m_authorizationError);
    }
    void authorization(AuthorizationDone done) override
    {
        // The answer comes at once; it is authorized unless the test called setAuthorization.
        if (done)
            done(m_authorization);
    }

    // Emits as if the user clicked. It does not check whether anything with that identifier was
    // posted.
    void click(const QString &requestIdentifier) { emit clicked(requestIdentifier); }

    const QList<NotificationRequest> &requests() const { return m_requests; }
    int authorizationRequests() const { return m_authorizationRequests; }
    void failAdds(const QString &error) { m_addError = error; }
    void failAuthorization(const QString &error) { m_authorizationError = error; }
    void setAuthorization(NotificationAuthorization value) { m_authorization = value; }

private:
    QList<NotificationRequest> m_requests;
    int m_authorizationRequests = 0;
    // The error is given to every later add until failAdds is called again.
    QString m_addError;
    QString m_authorizationError;
    NotificationAuthorization m_authorization = NotificationAuthorization::authorized;
};
