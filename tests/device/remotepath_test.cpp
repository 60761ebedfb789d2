// Volume paths taken apart and put together: every program joins a folder and a name through
// remoteChild, so a root, an empty folder or a trailing slash must not give "//" or a relative path.

#include "remotepath.h"

#include <gtest/gtest.h>

namespace {

TEST(RemotePath, ChildOfFolder)
{
    const struct {
        const char *what;
        QString folder;
        QString name;
        QString path;
    } cases[] = {
        {"root", "/", "a", "/a"},
        {"folder", "/x", "a", "/x/a"},
        {"nested folder", "/x/y", "a", "/x/y/a"},
        {"trailing slash", "/x/", "a", "/x/a"},
        {"empty folder is the root", "", "a", "/a"},
        {"name with a slash", "/x", "b/c", "/x/b/c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remoteChild(c.folder, c.name), c.path) << c.what;
}

TEST(RemotePath, ParentAndNameGiveThePathBack)
{
    const struct {
        QString path;
        QString parent;
        QString name;
    } cases[] = {
        {"/a", "/", "a"},
        {"/x/a", "/x", "a"},
        {"/x/y/a.z64", "/x/y", "a.z64"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(remoteParent(c.path), c.parent) << c.path.toStdString();
        EXPECT_EQ(remoteName(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(remoteChild(remoteParent(c.path), remoteName(c.path)), c.path) << c.path.toStdString();
    }
    EXPECT_EQ(remoteParent("/"), "/");
}

} // namespace
