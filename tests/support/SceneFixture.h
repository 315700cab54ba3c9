#pragma once

// Widget tests only (like ModalAnswerer.h): a real ProfileStore in the test's own data folder
// holding one profile, workflows with a chosen number of prompt fields and picture inputs, and
// ways to reach the scene editor's controls by their captions.
#include "model/ProfileStore.h"
#include "model/Scene.h"
#include "workflow/WorkflowInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>

class SceneFixture
{
public:
    // A fresh profiles file with one profile, "Test".
    SceneFixture()
    {
        QFile::remove(ProfileStore::storagePath());
        store = std::make_unique<ProfileStore>();
        id = store->add(QStringLiteral("Test"), QString()).id;
    }

    std::unique_ptr<ProfileStore> store;
    QString id;

    // One stage with `positives` prompt fields, `negatives` negative ones and `images` picture
    // inputs. Two or more fields of a kind are chosen by hand, so each gets a slot of its own.
    static WorkflowInfo info(int positives = 1, int negatives = 0, int images = 0)
    {
        WorkflowInfo info;
        info.ok = true;
        WorkflowStage stage;
        int node = 10;
        for (int i = 0; i < positives; ++i)
            stage.positive.append(target(node++, "text", "CLIPTextEncode"));
        for (int i = 0; i < negatives; ++i)
            stage.negative.append(target(node++, "text", "CLIPTextEncode"));
        for (int i = 0; i < images; ++i)
            stage.images.append(target(node++, "image", "LoadImage"));
        info.manual = positives > 1 || negatives > 1;
        info.stages.append(stage);
        return info;
    }

    static WorkflowTarget target(int node, const char *input, const char *classType)
    {
        WorkflowTarget t;
        t.node = QString::number(node);
        t.input = QString::fromLatin1(input);
        t.classType = QString::fromLatin1(classType);
        return t;
    }

    // Scenes named "Scene 001" and on, each with `prompt` (and the number) under `key`.
    static QList<Scene> scenes(int n, const QString &key = QString(), const QString &prompt = QString())
    {
        QList<Scene> out;
        for (int i = 0; i < n; ++i) {
            Scene s;
            s.id = QStringLiteral("s%1").arg(i);
            s.name = QStringLiteral("Scene %1").arg(i + 1, 3, 10, QLatin1Char('0'));
            if (!key.isEmpty())
                s.prompts.insert(key, prompt.isEmpty() ? QString() : prompt + QString::number(i + 1));
            out.append(s);
        }
        return out;
    }

    void setScenes(const QList<Scene> &list)
    {
        Profile p = *store->find(id);
        p.scenes = list;
        store->update(p);
    }

    QList<Scene> stored() const
    {
        const Profile *p = store->find(id);
        return p ? p->scenes : QList<Scene>();
    }

    // The scenes as the profiles file on disk holds them.
    QList<Scene> onDisk() const
    {
        ProfileStore fresh;
        fresh.load();
        const Profile *p = fresh.find(id);
        return p ? p->scenes : QList<Scene>();
    }

    // The visible push button with exactly this caption inside `root`, or null.
    // A dialog's own buttons come first: an open scene card inside it has a "Save" of its own.
    static QPushButton *button(QWidget *root, const QString &caption)
    {
        for (const Qt::FindChildOptions depth : {Qt::FindDirectChildrenOnly, Qt::FindChildrenRecursively}) {
            const QList<QPushButton *> all = root->findChildren<QPushButton *>(QString(), depth);
            for (QPushButton *b : all) {
                if (b->text() == caption && b->isVisibleTo(root))
                    return b;
            }
        }
        return nullptr;
    }

    // Labels inside `root` showing exactly `text` and not on their way out.
    static int labelsWith(QWidget *root, const QString &text)
    {
        int n = 0;
        const QList<QLabel *> all = root->findChildren<QLabel *>();
        for (QLabel *l : all) {
            if (l->text() == text && l->isVisibleTo(root))
                ++n;
        }
        return n;
    }
};
