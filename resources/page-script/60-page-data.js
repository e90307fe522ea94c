
/*PICKSEL*/
/*OWNDARK*/
const unreadRule = /*UNREAD*/null;
