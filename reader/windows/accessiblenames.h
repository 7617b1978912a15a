#pragma once

#include <QString>

namespace reader {

// The name a screen reader gives each grid of the reader's windows (the
// grids have no label of their own on screen).
inline QString gridAccessibleName(const QString& objectName) {
    static const struct {
        const char* object;
        const char* name;
    } kNames[] = {
        {"dbgGlava", "Главы"},           {"dbgTema", "Темы главы"},
        {"dbgZadacha", "Задачи главы"},  {"dbgTest", "Тесты главы"},
        {"DBGrid2", "Оценки по главам"}, {"dbgHistory", "История тестов"},
        {"dbgAdmin1", "Ученики"},        {"DBGrid3", "Оценки ученика"},
    };
    for (const auto& n : kNames)
        if (objectName == QLatin1String(n.object))
            return QString::fromUtf8(n.name);
    return QString();
}

}  // namespace reader
