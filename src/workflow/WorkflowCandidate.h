#pragma once

#include <QString>

// A string input of the graph that may hold a prompt, offered for choice by hand.
class WorkflowCandidate
{
public:
    QString node;
    QString input;
    QString classType;
    QString label;   // the node title, else its class
    QString preview; // simplified text, cut to 60 characters plus "..."
};
