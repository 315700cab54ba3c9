#pragma once

#include <QHashFunctions>
#include <QString>

// One input of one node of an API-format graph: where a prompt text or a picture is written.
class WorkflowTarget
{
public:
    QString node;      // key of the node in the graph; subgraph nodes carry "outer:" prefixes
    QString input;     // name inside the node's "inputs"
    QString classType; // the node's "class_type" when the target was made

    // The class is informative only: a target is the node and input, compared exactly.
    friend bool operator==(const WorkflowTarget &a, const WorkflowTarget &b)
    {
        return a.node == b.node && a.input == b.input;
    }
    friend bool operator!=(const WorkflowTarget &a, const WorkflowTarget &b) { return !(a == b); }
};

// Hashes what equality compares.
inline size_t qHash(const WorkflowTarget &t, size_t seed = 0) noexcept
{
    return qHashMulti(seed, t.node, t.input);
}
