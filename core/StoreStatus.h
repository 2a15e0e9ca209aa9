#pragma once

#include <QMetaType>
#include <QString>

namespace tallivo {

// What the operator is told about saving. Sent when saving stops or resumes, and when
// something happened to the store that they must know about (a damaged file set aside).
struct StoreStatus
{
    bool saving = true;
    QString message;

    friend bool operator==(const StoreStatus &, const StoreStatus &) = default;
};

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::StoreStatus)
