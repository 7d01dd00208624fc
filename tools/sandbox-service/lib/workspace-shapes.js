// Writes one workspace of an account reply in one of the member-name variants
// the service has used: camel case, snake case and older names. The client is
// expected to fold them all into the same record, so the sandbox serves them
// all.

const SHAPES = {
  // The current form.
  camel: (ws, role) => ({
    id: ws.id, name: ws.name, role, department: ws.department,
    plan: ws.plan, planStatus: ws.planStatus, agentStatus: ws.agentStatus,
  }),
  // The snake-case form, with the role under my_role.
  snake: (ws, role) => ({
    org_id: ws.id, org_name: ws.name, my_role: role, department: ws.department,
    plan: ws.plan, plan_status: ws.planStatus, agent_status: ws.agentStatus,
  }),
  // An older form: member_role, and a null camel-case status beside the
  // snake-case one.
  legacy: (ws, role) => ({
    id: ws.id, org_name: ws.name, member_role: role,
    plan: ws.plan, planStatus: null, plan_status: ws.planStatus, agentStatus: ws.agentStatus,
  }),
  // orgRole, with a `role` that is not a string and must be passed over.
  org_role_camel: (ws, role) => ({
    id: ws.id, name: ws.name, role: 5, orgRole: role, department: ws.department,
    agent_status: ws.agentStatus,
  }),
  // org_role with snake-case names throughout.
  org_role_snake: (ws, role) => ({
    org_id: ws.id, name: ws.name, org_role: role, plan: ws.plan,
    plan_status: ws.planStatus, agent_status: ws.agentStatus,
  }),
  // Only id and name: the role comes from the reply's `active` when this is
  // the active workspace, and the rest from the client's defaults.
  bare: (ws) => ({ id: ws.id, name: ws.name }),
  // A numeric `id` that must be passed over for org_id.
  numeric_id: (ws, role) => ({
    id: 8, org_id: ws.id, org_name: ws.name, my_role: role, plan_status: ws.planStatus,
  }),
};

export const SHAPE_NAMES = Object.keys(SHAPES);

export function workspaceEntry(workspace, membership) {
  const write = SHAPES[membership.shape] ?? SHAPES.camel;
  return write(workspace, membership.role);
}
