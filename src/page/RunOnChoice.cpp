#include "page/RunOnChoice.h"

#include "comfy/Connections.h"
#include "page/PageContext.h"
#include "page/ProjectCard.h"
#include "page/RunController.h"

#include <QLabel>

RunOnChoice::RunOnChoice(PageContext &context, ProjectCard *card, RunController *run, QObject *parent)
    : QObject(parent)
    , m_ctx(context)
    , m_card(card)
    , m_run(run)
{ }

void RunOnChoice::rebuildRunOn()
{
    // With this PC alone there is nothing to choose.
    const bool several = Connections::allWithOff().size() > 1;
    m_card->widgets().runOnLabel->setVisible(several);
    m_card->widgets().runOnRow->setVisible(several);
}

void RunOnChoice::runOnChanged() { }

void RunOnChoice::helpToggled(bool on)
{
    Q_UNUSED(on);
}
