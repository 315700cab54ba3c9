#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "workflow/WorkflowTarget.h"

// A target list without repeats, in insertion order, with hashed membership tests so that
// graphs with thousands of prompt inputs stay linear.
class TargetSet
{
public:
    TargetSet() = default;
    explicit TargetSet(const QList<WorkflowTarget> &targets) { addAll(targets); }

    bool contains(const WorkflowTarget &t) const { return m_keys.contains(t); }
    // True when the target was new.
    bool add(const WorkflowTarget &t)
    {
        if (m_keys.contains(t))
            return false;
        m_keys.insert(t);
        m_list.append(t);
        return true;
    }
    void addAll(const QList<WorkflowTarget> &targets)
    {
        for (const WorkflowTarget &t : targets)
            add(t);
    }
    // Appends the other set's new targets; takes it over whole when this one is empty.
    void merge(TargetSet &&other)
    {
        if (m_list.isEmpty()) {
            *this = std::move(other);
            return;
        }
        addAll(other.m_list);
    }

    bool isEmpty() const { return m_list.isEmpty(); }
    qsizetype size() const { return m_list.size(); }
    const QList<WorkflowTarget> &list() const { return m_list; }
    QList<WorkflowTarget> takeList()
    {
        m_keys.clear();
        return std::move(m_list);
    }

private:
    QList<WorkflowTarget> m_list;
    QSet<WorkflowTarget> m_keys;
};
