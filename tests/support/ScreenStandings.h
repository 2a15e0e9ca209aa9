#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// What a screen is given of `tallivo standings --format json`'s text: the same without the
// corrections, without each row's matches and without the explanation's lines that list
// them (the lines after its first), each field otherwise as it is.
inline QByteArray screenStandings(const QByteArray &everything)
{
    QJsonObject json = QJsonDocument::fromJson(everything).object();
    json.remove(QLatin1String("corrections"));
    QJsonArray rows = json.value(QLatin1String("rows")).toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        const qsizetype matches = row.value(QLatin1String("matches")).toArray().size();
        row.remove(QLatin1String("matches"));
        QJsonArray lines = row.value(QLatin1String("explanation")).toArray();
        for (qsizetype m = 0; m < matches && lines.size() > 1; ++m)
            lines.removeAt(1);
        row.insert(QLatin1String("explanation"), lines);
        rows.replace(i, row);
    }
    json.insert(QLatin1String("rows"), rows);
    return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
}
