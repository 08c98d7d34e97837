/*
 * Asks the cloud host for the state of its services and runs one list of reactions with the
 * answer. Without a host the failure reactions run inside Start itself, so they must be registered
 * before it.
 */
#include "accounts/services_init.h"

#include "base/handle.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"

namespace velkaro {

void ServicesInit::Start() {
  const Handle<ServicesInit> self(this);
  if (!world().FindSystem<CloudHost>()) {
    failure = "this game runs without a cloud";
    for (auto& reaction : OnServicesFailed) reaction();
    return;
  }
  world().System<CloudHost>().CheckServices().OnComplete([self](const Operation<Done>& answer) {
    ServicesInit* me = self.get();
    if (!me) return;
    if (answer.succeeded()) {
      for (auto& reaction : me->OnServicesLoaded) reaction();
      return;
    }
    // Set before the reactions run, so they can read it.
    me->failure = answer.error();
    me->world().log().Write("Cloud services not available: " + me->failure);
    for (auto& reaction : me->OnServicesFailed) reaction();
  });
}

}  // namespace velkaro
