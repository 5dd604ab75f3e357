/*
 * Steps one entity through two frames of an App that mixes many system parameter kinds, sets,
 * conditions and observers, so that they are compiled and run together. In the first frame mover
 * shifts the entity, and the system chained after it sees the change and queues a Marker. From
 * then on mover skips the entity.
 */
#include <gtest/gtest.h>
#include "engine/app.hpp"
using namespace engine;
namespace {
struct Pos { float x = 0, y = 0; bool operator==(const Pos&) const = default; };
struct Vel { float x = 0, y = 0; };
struct Marker {};
enum class Phase { A, B };
struct Ping { int n; };
void mover(Query<Pos, const Vel, Without<Marker>> q, Res<Time> t) {
  for (auto [p, v] : q) p->x += v.x * t->delta_secs();
}
}
TEST(Smoke, Compiles) {
  App app;
  app.add_systems(Schedule::Update, systems(mover, [](Query<Entity, const Pos, Changed<Pos>> q, Commands c, Local<int> n, MessageWriter<Ping> w) {
    ++*n; for (auto [e, p] : q) { (void)p; c.entity(e).insert(Marker{}); w.write(Ping{*n}); }
  }).chain().in_set(Phase::A).run_if(resource_exists<Time>));
  app.configure_sets(Schedule::Update, sets(Phase::A, Phase::B).chain());
  app.add_observer([](Trigger<OnAdd<Marker>> t, Query<const Pos> q) { (void)q.get(t.target()); });
  app.add_observer([](Trigger<Ping> t) { (void)t->n; });
  app.add_systems(Schedule::Update, [](Single<Entity, With<Marker>> s) { (void)*s; });
  app.add_systems(Schedule::Update, systems([](World& w) { (void)w; }).after(mover));
  Entity e = app.world().spawn(Pos{}, Vel{1, 0});
  app.world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(100);
  app.update();
  app.update();
  EXPECT_TRUE(app.world().has<Marker>(e));
  // One step of 1 * 0.1 s; the second frame adds nothing.
  EXPECT_NEAR(app.world().get<Pos>(e)->x, 0.1f, 1e-5);
}
