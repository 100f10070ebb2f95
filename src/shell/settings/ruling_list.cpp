// SPDX-License-Identifier: MIT
#include "shell/settings/ruling_list.h"

#include "core/records/enums.h"
#include "core/text/sentences.h"
#include "core/text/text.h"

int RulingList::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root parent has rows, and no row has children.
    return parent.isValid() ? 0 : int(m_rulings.size());
}

QVariant RulingList::data(const QModelIndex &index, int role) const
{
    // checkIndex turns away invalid and child indexes, so the at() below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Ruling &ruling = m_rulings.at(index.row());
    switch (role) {
    case BundleIDRole:
        return ruling.bundleID;
    case NameRole:
        return shownName(ruling.name);
    case SensorRole:
        return rawString(ruling.sensor);
    case TextRole:
        // The shown sentence is built from the sensor and the stance together, while SensorRole
        // gives only the sensor's raw string.
        return rulingText(ruling.sensor, ruling.stance);
    case ForgetLabelRole:
        return forgetLabel(ruling);
    case ForgetHintRole:
        return forgetHint();
    default:
        return {};
    }
}

QHash<int, QByteArray> RulingList::roleNames() const
{
    // These names are the property names QML delegates use to read each role.
    return {
        {BundleIDRole, "bundleID"},       {NameRole, "name"},
        {SensorRole, "sensor"},           {TextRole, "text"},
        {ForgetLabelRole, "forgetLabel"}, {ForgetHintRole, "forgetHint"},
    };
}

void RulingList::setRulings(const QList<Ruling> &rulings)
{
    // An equal list skips the reset, so a monitor revision that leaves the rulings unchanged does
    // not rebuild the view's delegates.
    if (rulings == m_rulings)
        return;
    // The whole model is reset rather than rows being inserted or removed, so views re-read every
    // row after any change.
    beginResetModel();
    m_rulings = rulings;
    endResetModel();
}

QString RulingList::forgetLabel(const Ruling &ruling)
{
    // The name goes through shownName and the sensor through rawString, giving for example "Forget
    // Zoom's camera ruling".
    return QStringLiteral("Forget ") + shownName(ruling.name) + QStringLiteral("'s ") + rawString(ruling.sensor)
        + QStringLiteral(" ruling");
}

QString RulingList::forgetHint()
{
    return QStringLiteral("Kivimo goes back to flagging it by the usual rules");
}
